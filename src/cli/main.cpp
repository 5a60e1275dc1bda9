// plexomar-cli: the jobs of the window without a window, for scripts, tests
// and benchmarks.
#include <algorithm>
#include <iostream>

#include "model/program_folder.h"
#include "cli/command_registry.h"

namespace plexomar::cli {

// Built on the first call, so a registration object in another file can add its command during
// static initialisation, whichever file is initialised first.
std::vector<std::pair<std::string, CommandSetup>>& RegisteredCommands() {
  static std::vector<std::pair<std::string, CommandSetup>> commands;
  return commands;
}

CommandRegistration::CommandRegistration(std::string name, CommandSetup setup) {
  RegisteredCommands().emplace_back(std::move(name), std::move(setup));
}

namespace {
int gExitCode = 0;
}
void SetExitCode(int code) { gExitCode = code; }
int ExitCode() { return gExitCode; }

void AddHomeOption(CLI::App& command) {
  command
      .add_option_function<std::string>(
          "--home", [](const std::string& dir) { SetProgramFolder(dir); },
          "Program folder holding options/ (default: $PLEXOMAR_HOME, else the program's folder)")
      ->type_name("DIR");
}

}  // namespace plexomar::cli

int main(int argc, char** argv) {
  using namespace plexomar::cli;
  plexomar::SetExecutablePath(argv[0]);
  CLI::App app{"Plexomar: copies 1688 item listings into listing-tool import packages.",
               "plexomar-cli"};
  app.set_version_flag("--version", std::string("plexomar-cli V") + PLEXOMAR_VERSION);
  app.require_subcommand(0, 1);
  auto& commands = RegisteredCommands();
  // Registrations arrive in whatever order the files were initialised; sorting by name gives the
  // help text one fixed order.
  std::sort(commands.begin(), commands.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [name, setup] : commands) setup(app);
  try {
    // Parsing also runs the chosen command's callback, which leaves its result through
    // SetExitCode. Help and version requests arrive as ParseError too; app.exit prints their text
    // and returns 0 for them.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  if (app.get_subcommands().empty()) {
    std::cout << app.help();
    return 0;
  }
  return ExitCode();
}
