#pragma once
// Each subcommand of plexomar-cli lives in its own file and registers itself
// here with a static CommandRegistration, so adding one touches no other file.

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace plexomar::cli {

/// Adds a subcommand to the application; the callback it sets returns the exit code
/// through SetExitCode.
using CommandSetup = std::function<void(CLI::App& app)>;

struct CommandRegistration {
  CommandRegistration(std::string name, CommandSetup setup);
};

std::vector<std::pair<std::string, CommandSetup>>& RegisteredCommands();

/// The exit code a subcommand's callback wants main() to return.
void SetExitCode(int code);
int ExitCode();

/// Adds the --home option every subcommand takes.
void AddHomeOption(CLI::App& command);

}  // namespace plexomar::cli
