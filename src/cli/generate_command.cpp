// plexomar-cli generate --list FILE: a whole generation run without a window,
// through the same run controller as the window's "生成数据包".
//
// Exit codes: 0 the package was written (also when some items failed);
// 1 the package could not be written; 2 the list file is missing, unreadable
// or empty; 4 stopped at the marketplace's
// verification page (the package of what was written so far is written and
// the list file holds exactly the rows not written); 5 the package was written
// but the list file could not be rewritten (the old list stays whole); 6 --out
// refused (an existing file without --force, or no base name); 7 another run
// is writing the same package path (nothing of this run is done); 8 the
// package path cannot take a package; 9 every item failed (the package is
// written, it holds none); 10 the settings cannot be used: a
// seller's rule in options.ini is out of range (stderr names its key), or
// options.ini or install.ini is no regular file or larger than 1 MB (stderr
// names it); nothing is fetched; 130 stopped
// with Ctrl-C (no package, the list file untouched, the finished items kept in
// the package's journal: the same command again continues the run; --fresh
// starts it over). A journal written under other settings that shape a record
// is continued under those settings (stderr says which differ); --fresh starts
// over under the current ones.
#include "cli/generate_command.h"

#include <csignal>
#include <filesystem>
#include <iostream>

#include "cli/cli_run_host.h"
#include "cli/command_registry.h"
#include "generate/generation_run.h"
#include "generate/package_location.h"
#include "generate/run_journal.h"
#include "generate/source_store.h"
#include "model/file_bytes.h"
#include "model/install_settings.h"
#include "model/item_list_file.h"
#include "model/package_path.h"
#include "model/settings_store.h"
#include "web/text_utils.h"

namespace plexomar::cli {
namespace {

// The end of a run that was not refused or stopped: the summary, the list
// file rewritten, and only then the journal removed, all while the run still
// holds the package path.
int FinishRun(CliRunHost& host, GenerationRun& run, const std::filesystem::path& listFile,
              const ItemListFileRead& read, const std::vector<std::size_t>& runRows,
              const std::string& listName) {

  const RunTotals totals = host.Totals();
  std::cout << "total " << totals.total << ", written " << totals.successes << ", failed "
            << totals.failures << "\n";
  if (totals.skipped > 0) std::cout << "跳过 " << totals.skipped << " 个\n";
  for (const auto& [reason, count] : totals.failureReasons)
    std::cout << "  " << reason << ": " << count << "\n";
  int packages = 0;
  for (const PackageTotals& package : totals.packages) {
    if (!package.written) continue;
    ++packages;
    std::cout << "package: " << package.path << " (" << package.records << " records)\n";
  }
  if (!totals.packageWritten) {
    std::cerr << "plexomar-cli generate: "
              << (packages > 0 ? "not every package written: " : "no package written: ")
              << (totals.packageProblem.empty() ? totals.packagePath : totals.packageProblem)
              << (packages > 0 ? "; the rows of the others stay in the list file" : "") << "\n";
    // The rows of the packages that were written leave the list all the same.
    if (packages == 0) return 1;
  }
  std::string error;
  // Only the lines of the written rows go; every other line stays as its bytes.
  std::vector<bool> written(read.rows.size(), false);
  for (const std::size_t row : runRows) written[row] = true;
  for (const std::size_t row : host.Origins()) written[row] = false;
  if (!WriteFileAtomically(listFile, ItemListBytesWithout(read, written), &error)) {
    std::cerr << "plexomar-cli generate: the package was written, but the list file could not "
                 "be rewritten ("
              << error << "); it is as it was: " << listName << "\n";
    return 5;
  }
  run.FinishPackage();
  if (!totals.packageWritten) return 1;
  const std::string blocked = host.BlockedUrl();
  if (!blocked.empty()) {
    std::cerr << "plexomar-cli generate: stopped at the marketplace's verification page ("
              << blocked << "); the list file holds the " << host.Rows().size()
              << " rows not written. Pass the check in the program's window "
                 "(a run there opens the page in its browser), then run again.\n";
    return 4;
  }
  if (totals.successes == 0 && totals.failures > 0) {
    std::cerr << "plexomar-cli generate: every item failed; the package holds none\n";
    return 9;
  }
  return 0;
}

// Continuing a journal of other settings is the safe default (the package is
// finished as it was begun), but the user must hear that today's settings do
// not hold for this run, and how to have them.
void WarnOfOtherSettings(const std::string& packagePath, const AppSettings& settings) {
  const auto stored = RunJournal::StoredSettings(packagePath);
  if (!stored) return;
  const auto differing = RunJournal::DifferingSettings(*stored, RunJournal::RecordSettingsOf(settings));
  if (differing.empty()) return;
  std::cerr << "plexomar-cli generate: the unfinished run of " << packagePath
            << " was made under other settings (" << RunJournal::JoinedCaptions(differing)
            << "); it is continued under those; give --fresh to start over with the current ones\n";
}

}  // namespace

int RunGenerate(const GenerateOptions& options) {
  const std::filesystem::path listFile = PathFromUtf8(options.list);
  // A run killed while it rewrote the list left its temporary file behind.
  RemoveLeftoverTemporaries(listFile);
  ItemListFileRead read = ReadItemListFile(listFile);
  if (!read.opened) {
    std::cerr << "plexomar-cli generate: cannot read the list file " << options.list
              << (read.problem.empty() ? "" : " (" + read.problem + ")") << "\n";
    return 2;
  }
  // Rows without an item id are not the run's: they stay in the list file
  // as they are, and the user hears of them.
  std::vector<ItemRow> runRows;
  std::vector<std::size_t> origins;
  for (std::size_t i = 0; i < read.rows.size(); ++i) {
    if (read.rows[i].id.empty()) continue;
    runRows.push_back(read.rows[i]);
    origins.push_back(i);
  }
  if (read.rows.empty()) {
    std::cerr << "plexomar-cli generate: the list file " << options.list << " holds no rows\n";
    return 2;
  }
  if (runRows.size() < read.rows.size()) {
    std::cerr << "plexomar-cli generate: " << read.rows.size() - runRows.size()
              << " rows of the list file have no item id; they are not copied and stay in it\n";
  }
  if (runRows.empty()) return 2;
  // A settings file that cannot be read must not make the run go under
  // defaults the seller never chose.
  std::string settingsProblem;
  AppSettings settings = LoadAppSettings(SettingsFilePath(), &settingsProblem);
  const InstallSettings install = LoadInstallSettings();
  for (const std::string& problem : {settingsProblem, install.fileProblem}) {
    if (problem.empty()) continue;
    std::cerr << "plexomar-cli generate: " << problem << "\n";
    return 10;
  }
  if (options.format == 4) settings.packageFormat = PackageFormat::BusinessAssistant;
  if (options.format == 5) settings.packageFormat = PackageFormat::TaobaoCsv;
  std::string path;
  if (!options.out.empty()) {
    const PackagePath chosen = DerivePackagePath(options.out);
    // The window's path box refuses such a path as well: the image folder
    // would be named after nothing.
    if (!chosen.valid()) {
      std::cerr << "plexomar-cli generate: --out " << options.out
                << " has no file name (the package and its image folder are named after it)\n";
      return 6;
    }
    path = chosen.pathText;
    std::error_code ec;
    // A link is refused by the run itself (exit 8), --force or not.
    // The package a killed run of this command wrote (its journal says so)
    // is finished, not refused.
    if (!options.force && std::filesystem::exists(PathFromUtf8(path), ec) &&
        !std::filesystem::is_symlink(PathFromUtf8(path), ec) && !RunJournal::WrotePackage(path)) {
      std::cerr << "plexomar-cli generate: " << path
                << " exists; give --force to replace it, or another --out\n";
      return 6;
    }
  }
  // Lines that are no row are kept in the rewrite; the user hears of them once.
  if (!read.unparsedLines.empty()) {
    std::cerr << "plexomar-cli generate: " << read.unparsedLines.size()
              << " lines of the list file are no item row; they are kept as they are\n";
  }

  CliRunHost host(std::move(runRows), origins, settings, path);
  auto previous = CatchInterrupt();
  int code = 0;
  {
    // The installation's proxy and the sign-in cookies the window left behind.
    if (const std::string problem = ApplyNetworkSettings(install); !problem.empty())
      std::cerr << "plexomar-cli generate: " << problem << "; the run goes without sign-in\n";
    GenerationRun run(host, install);
    run.SetSourceStore(SourceStore::DefaultPath());
    run.SetFreshStart(options.fresh);
    if (!options.fresh) {
      run.SetOtherSettings(RunJournal::OtherSettings::KeepOld);
      WarnOfOtherSettings(path, settings);
    }
    run.SetListSavedAfterRun(true);
    run.SetKeepExistingPackage(!options.force);
    switch (run.StartRun()) {
      case GenerationRun::StartResult::EmptyList:
        code = 2;
        break;
      case GenerationRun::StartResult::AlreadyRunning:
        code = 1;
        break;
      case GenerationRun::StartResult::PackageBusy:
        std::cerr << "plexomar-cli generate: another run is writing " << host.PackagePathText()
                  << "; wait for it to end or choose another --out (the list file is unchanged)\n";
        code = 7;
        break;
      case GenerationRun::StartResult::PackageExists:
        std::cerr << "plexomar-cli generate: " << host.PackagePathText()
                  << " exists; give --force to replace it, or another --out\n";
        code = 6;
        break;
      case GenerationRun::StartResult::PackagePathUnusable:
        code = 8;
        break;
      case GenerationRun::StartResult::RulesRefused:
        code = 10;
        break;
      case GenerationRun::StartResult::Started:
        for (CliRunHost::Wait wait; (wait = host.WaitForEnd()) != CliRunHost::Wait::Ended;) {
          if (wait == CliRunHost::Wait::Blocked) {
            run.EndAtBlock();
            continue;
          }
          run.StopRun();
          run.WaitForWorkers();
          std::cerr << "plexomar-cli generate: stopped; no package written, list file unchanged; "
                       "the finished items are kept in "
                    << RunJournal::PathFor(host.PackagePathText()) << "; run again with --out "
                    << host.PackagePathText() << " to continue\n";
          code = 130;
          break;
        }
        break;
    }
    if (code == 0) code = FinishRun(host, run, listFile, read, origins, options.list);
  }
  std::signal(SIGINT, previous);
  return code;
}

namespace {

const CommandRegistration kGenerate("generate", [](CLI::App& app) {
  auto* command = app.add_subcommand(
      "generate", "Generate a data package from an item list file (five workers, as the window)");
  auto options = std::make_shared<GenerateOptions>();
  command->add_option("--list", options->list, "Item list file (name||id||price||address lines)")
      ->required()
      ->type_name("FILE");
  command->add_option("--out", options->out, "Package path (default: a new file on the desktop)")
      ->type_name("PATH");
  command
      ->add_option("--format", options->format,
                   "Package format: 5 Taobao Assistant CSV, 4 Business Assistant "
                   "(default: the settings file's)")
      ->check(CLI::IsMember({4, 5}))
      ->type_name("4|5");
  command->add_flag("--force", options->force, "Replace the --out file when it exists");
  command->add_flag("--fresh", options->fresh,
                    "Start over under the current settings instead of continuing an "
                    "interrupted run of the same package");
  AddHomeOption(*command);
  command->callback([options] { SetExitCode(RunGenerate(*options)); });
});

}  // namespace
}  // namespace plexomar::cli
