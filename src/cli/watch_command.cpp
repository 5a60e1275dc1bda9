// plexomar-cli watch: reads every remembered item again at the marketplace
// (or those of one list file), prints one line per change since its snapshot,
// writes the changes to a report file and generates an update package of the
// changed items still on sale, exactly as generate would write them now.
//
// Exit codes: 0 the check finished, whatever it found; 1 the source store
// could not be opened or the report not written; 2 the --list file cannot be
// read; 4 stopped at the marketplace's verification page (what was read is
// reported and remembered, the rest is left for the next check); 10 the
// settings cannot be used (as generate: a rule out of range, options.ini or
// install.ini unreadable); 130 stopped
// with Ctrl-C (nothing written, the store untouched). An update package that
// could not be generated ends with generate's own code.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <set>

#include "cli/cli_run_host.h"
#include "cli/command_registry.h"
#include "cli/generate_command.h"
#include "generate/generation_run.h"
#include "generate/package_location.h"
#include "generate/source_store.h"
#include "generate/source_watch.h"
#include "model/install_settings.h"
#include "model/item_list_file.h"
#include "model/settings_store.h"
#include "model/table_file.h"
#include "model/watch_settings.h"
#include "web/text_utils.h"

namespace plexomar::cli {
namespace {

struct WatchOptions {
  std::string list;
  std::string report;
  std::string package;
  int format = 0;
  bool dryRun = false;
};

ItemRow RowOf(const SourceSnapshot& snapshot) {
  return {snapshot.title, snapshot.price, snapshot.address, snapshot.offerId};
}

enum class CheckEnd { Finished, Blocked, Interrupted, RulesRefused };

// The check run: the run's workers, limits and pace, the item part reading
// the page alone.
CheckEnd CheckBatch(const std::vector<ItemRow>& rows, const AppSettings& settings,
                    const InstallSettings& install, SourceReadings& readings) {
  CliRunHost host(rows, std::vector<std::size_t>(rows.size()), settings, "");
  host.SetQuiet(true);
  GenerationRun run(host, install, GenerationRun::ItemStart([&readings](ItemContext& ctx) {
                      return readings.ReadItem(ctx);
                    }));
  run.SetCheckOnly(true);
  switch (run.StartRun()) {
    case GenerationRun::StartResult::Started:
      break;
    case GenerationRun::StartResult::RulesRefused:  // the listing prices would be wrong
      return CheckEnd::RulesRefused;
    default:
      return CheckEnd::Finished;
  }
  CheckEnd end = CheckEnd::Finished;
  for (CliRunHost::Wait wait; (wait = host.WaitForEnd()) != CliRunHost::Wait::Ended;) {
    if (wait == CliRunHost::Wait::Blocked) {
      run.EndAtBlock();
      end = CheckEnd::Blocked;
      continue;
    }
    run.StopRun();
    run.WaitForWorkers();
    return CheckEnd::Interrupted;
  }
  return end;
}

CheckEnd CheckAll(const std::vector<SourceSnapshot>& items, const AppSettings& settings,
                  const InstallSettings& install, SourceReadings& readings) {
  // The installation's proxy and the sign-in cookies the window left behind.
  if (const std::string problem = ApplyNetworkSettings(install); !problem.empty())
    std::cerr << "plexomar-cli watch: " << problem << "; the check goes without sign-in\n";
  std::vector<ItemRow> rows;
  for (const SourceSnapshot& item : items) rows.push_back(RowOf(item));
  return CheckBatch(rows, settings, install, readings);
}

// The changed items still on sale as generate writes them: through a list
// file of their rows, which generate empties as it writes them.
int WriteUpdatePackage(const SourceComparison& comparison, const std::vector<SourceSnapshot>& items,
                       const WatchOptions& options) {
  const std::set<std::string> changed(comparison.changedOnSale.begin(),
                                      comparison.changedOnSale.end());
  std::vector<ItemRow> rows;
  for (const SourceSnapshot& item : items)
    if (changed.count(item.offerId)) rows.push_back(RowOf(item));
  std::error_code ec;
  const std::filesystem::path list = std::filesystem::temp_directory_path(ec) /
                                     ("plexomar-watch-" + std::to_string(::getpid()) + ".txt");
  std::string error;
  if (!WriteItemListFile(list, rows, {}, &error)) {
    std::cerr << "plexomar-cli watch: cannot write the update package's list " << list.string()
              << " (" << error << ")\n";
    return 1;
  }
  std::cout << "更新数据包：" << rows.size() << " 个宝贝\n" << std::flush;
  GenerateOptions generate;
  generate.list = Utf8Of(list);
  generate.out = options.package;
  generate.format = options.format;
  generate.fresh = true;
  const int code = RunGenerate(generate);
  std::filesystem::remove(list, ec);
  return code;
}

int RunWatch(const WatchOptions& options) {
  SourceStore::Opened opened = SourceStore::Open(SourceStore::DefaultPath());
  if (!opened.note.empty()) std::cerr << "plexomar-cli watch: " << opened.note << "\n";
  if (!opened.store) {
    std::cerr << "plexomar-cli watch: cannot open " << SourceStore::DefaultPath().string() << "\n";
    return 1;
  }
  std::vector<SourceSnapshot> items = opened.store->Load();
  if (!options.list.empty()) {
    const ItemListFileRead read = ReadItemListFile(PathFromUtf8(options.list));
    if (!read.opened) {
      std::cerr << "plexomar-cli watch: cannot read the list file " << options.list << "\n";
      return 2;
    }
    std::set<std::string> ids;
    for (const ItemRow& row : read.rows) ids.insert(row.id);
    std::erase_if(items, [&](const SourceSnapshot& s) { return !ids.count(s.offerId); });
  }
  if (items.empty()) {
    std::cout << "没有要检查的宝贝（生成过的宝贝才会被记住）\n";
    return 0;
  }
  // Settings that cannot be read must not price the listings by defaults.
  std::string settingsProblem;
  const AppSettings settings = LoadAppSettings(SettingsFilePath(), &settingsProblem);
  const InstallSettings install = LoadInstallSettings();
  for (const std::string& problem : {settingsProblem, install.fileProblem}) {
    if (problem.empty()) continue;
    std::cerr << "plexomar-cli watch: " << problem << "\n";
    return 10;
  }
  const WatchSettings watch = LoadWatchSettings(SettingsFilePath());

  SourceReadings readings;
  const InterruptHandler previous = CatchInterrupt();
  const CheckEnd end = CheckAll(items, settings, install, readings);
  std::signal(SIGINT, previous);
  if (end == CheckEnd::RulesRefused) return 10;
  if (end == CheckEnd::Interrupted) {
    std::cerr << "plexomar-cli watch: stopped; nothing reported, the snapshots are as they were\n";
    return 130;
  }
  const std::int64_t now = std::stoll(UnixTimestamp(true));
  const SourceComparison comparison =
      CompareReadings(items, readings.Take(), settings.rules, watch.stockChangePercent, now);
  for (const SourceChange& change : comparison.changes)
    std::cout << SourceChangeLine(change) << "\n";
  std::cout << "检查 " << items.size() << " 个：读到 " << comparison.read << " 个，下架 "
            << comparison.gone << " 个，无法读取 " << comparison.failed << " 个，未检查 "
            << comparison.unchecked << " 个；变化 " << comparison.changes.size() << " 处\n";

  int code = end == CheckEnd::Blocked ? 4 : 0;
  if (!comparison.changes.empty()) {
    const std::filesystem::path report =
        options.report.empty() ? DefaultSourceReportPath(now) : PathFromUtf8(options.report);
    std::error_code ec;
    std::filesystem::create_directories(report.parent_path(), ec);
    std::string error;
    if (WriteTableFile(report, SourceReportHeader(), SourceReportRows(comparison.changes),
                       &error)) {
      std::cout << "report: " << Utf8Of(report) << "\n";
    } else {
      std::cerr << "plexomar-cli watch: the report could not be written to " << Utf8Of(report)
                << (error.empty() ? "" : " (" + error + ")") << "\n";
      code = 1;
    }
  }
  if (options.dryRun) return code;
  if (!opened.store->Save(comparison.updated))
    std::cerr << "plexomar-cli watch: the snapshots could not be updated\n";
  // The store is let go before the package's run remembers its items in it.
  opened.store.reset();
  if (!comparison.changedOnSale.empty()) {
    const int generated = WriteUpdatePackage(comparison, items, options);
    if (generated != 0) return generated;
  }
  if (end == CheckEnd::Blocked)
    std::cerr << "plexomar-cli watch: stopped at the marketplace's verification page; pass the "
                 "check in the program's window, then check again\n";
  return code;
}

const CommandRegistration kWatch("watch", [](CLI::App& app) {
  auto* command = app.add_subcommand(
      "watch",
      "Read the remembered items again at the marketplace and report what changed since they "
      "were written; write an update package of the changed items still on sale");
  auto options = std::make_shared<WatchOptions>();
  command->add_option("--list", options->list, "Check only the items of this list file")
      ->type_name("FILE");
  command
      ->add_option("--report", options->report,
                   "Report file, .csv (UTF-8) or .xlsx (default: beside the packages)")
      ->type_name("PATH");
  command
      ->add_option("--package", options->package,
                   "Update package path (default: a new file beside the packages)")
      ->type_name("PATH");
  command
      ->add_option("--format", options->format,
                   "Update package format: 5 Taobao Assistant CSV, 4 Business Assistant "
                   "(default: the settings file's)")
      ->check(CLI::IsMember({4, 5}))
      ->type_name("4|5");
  command->add_flag("--dry-run", options->dryRun,
                    "Report only: no update package, the snapshots stay as they were");
  AddHomeOption(*command);
  command->callback([options] { SetExitCode(RunWatch(*options)); });
});

}  // namespace
}  // namespace plexomar::cli
