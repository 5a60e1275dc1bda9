// plexomar-cli add: the "添加到列表" button without a window. Rows go to the
// end of an item list file, written after each list page, so that whatever
// ends the add keeps every row it read; the progress lines go to stdout.
// A shop or category is read whole unless --from/--to choose its pages.
//
// Exit codes: 0 every address was read (its offers added, or already in the
// list: a re-run that finds nothing new is no failure); 1 an address gave no
// offer at all; 2 page range refused; 3 list file problem; 4 stopped at a
// verification page; 5 the browser host died or stopped answering; 130
// stopped by Ctrl-C (SIGINT) or SIGTERM. In every case the rows read before
// the end are in the list.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>

#include "cli/browser_host_client.h"
#include "cli/command_registry.h"
#include "collect/collector.h"
#include "collect/default_fetchers.h"
#include "collect/page_range.h"
#include "model/file_bytes.h"
#include "model/install_settings.h"
#include "model/item_list_file.h"
#include "model/settings_store.h"
#include "web/encoding.h"
#include "web/text_utils.h"

namespace plexomar::cli {
namespace {

struct AddOptions {
  std::string mode;
  std::vector<std::string> addresses;
  std::string list;
  std::optional<int> from, to;
};

std::atomic<bool> gStopSignal{false};
static_assert(std::atomic<bool>::is_always_lock_free);
extern "C" void OnStopSignal(int) { gStopSignal.store(true); }

// Adds the rows after the bytes the file holds, which stay byte for byte; the
// whole list is replaced at once, so a failed write leaves the old list whole.
// A title holding "||" or a line break would split or break its row, so the
// fields go through ItemListField.
std::string WithRows(std::string bytes, const std::vector<ItemRow>& rows) {
  if (!bytes.empty() && bytes.back() != '\n') bytes += "\r\n";
  for (const ItemRow& row : rows) {
    bytes += Utf8ToGbk(ItemListField(row.name) + "||" + ItemListField(row.id) + "||" +
                       ItemListField(row.price) + "||" + ItemListField(row.address) + "\r\n");
  }
  return bytes;
}

class ConsoleCollectHost : public CollectHost {
 public:
  ConsoleCollectHost(CollectionMode mode, int rowsBefore, const AddOptions& options,
                     std::filesystem::path file, std::string bytes, int pagePauseMs)
      : mode_(mode),
        rowsBefore_(rowsBefore),
        options_(options),
        file_(std::move(file)),
        onDisk_(std::move(bytes)),
        pagePauseMs_(pagePauseMs) {}

  void AppendLog(const std::string& line) override {
    std::cout << ReplaceAll(line, "\r\n", "\n") << std::flush;
  }
  void AppendRow(const ItemRow& row) override {
    newRows.push_back(row);
    ids_.insert(row.id);
  }
  // The list file gets the rows added since the last write.
  void KeepRows() override {
    if (newRows.size() == kept_ || !writeError.empty()) return;
    std::string bytes =
        WithRows(onDisk_, {newRows.begin() + static_cast<long>(kept_), newRows.end()});
    std::string error;
    if (!WriteFileAtomically(file_, bytes, &error)) {
      writeError = error.empty() ? std::string("write failed") : error;
      return;
    }
    onDisk_ = std::move(bytes);
    kept_ = newRows.size();
  }
  std::size_t KeptRows() const { return kept_; }
  bool StopRequested() const override { return gStopSignal.load() || !writeError.empty(); }
  // In short steps, so that Ctrl-C ends a wait at once.
  void Pause(int ms) override {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!StopRequested() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          std::chrono::milliseconds(50), end - std::chrono::steady_clock::now()));
  }
  int PagePauseMs() const override { return pagePauseMs_; }
  bool HasItemId(const std::string& id) const override { return ids_.count(id) > 0; }
  void RememberIds(const std::vector<ItemRow>& rows) {
    for (const ItemRow& row : rows) ids_.insert(row.id);
  }
  int RowCount() const override { return rowsBefore_ + static_cast<int>(newRows.size()); }
  void ShowRowCount(int) override {}
  CollectionMode Mode() const override { return mode_; }

  // Every page unless the user chose a range; a half-given range takes the
  // other end from the shop's.
  bool AskPageRange(ListingSource& source) override {
    const int total = source.lastPage;
    if (!options_.from && !options_.to) return true;
    const PageRangeVerdict verdict =
        CheckPageRange(options_.from.value_or(1), options_.to.value_or(total), total);
    if (verdict != PageRangeVerdict::Accepted) {
      std::cerr << "plexomar-cli add: " << address << " (" << total
                << " pages): " << PageRangeMessage(verdict) << "\n";
      rangeRefused = true;
      return false;
    }
    ApplyPageRange(source, options_.from.value_or(1), options_.to.value_or(total));
    return true;
  }

  std::vector<ItemRow> newRows;
  std::string address;  // the one being added, for the messages
  bool rangeRefused = false;
  std::string writeError;  // the list file could not be written: the add stops

 private:
  CollectionMode mode_;
  int rowsBefore_;
  const AddOptions& options_;
  std::filesystem::path file_;
  std::string onDisk_;    // the list file's bytes as last written
  std::size_t kept_ = 0;  // rows of newRows in onDisk_
  int pagePauseMs_;
  std::unordered_set<std::string> ids_;
};

// Ctrl-C and a polite kill end the add after the current request, with
// every row read so far in the list.
struct StopSignals {
  struct sigaction previousInt {
  }, previousTerm{};
  StopSignals() {
    gStopSignal.store(false);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
  }
  ~StopSignals() {
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
  }
};

int RunAdd(const AddOptions& options) {
  const std::optional<CollectionMode> mode = ParseCollectionMode(options.mode);
  if (!mode || *mode == CollectionMode::None) {
    std::cerr << "plexomar-cli add: unknown mode \"" << options.mode
              << "\" (item, list, shop, 单品, 列表, 店铺)\n";
    return 2;
  }
  const std::filesystem::path file = options.list;
  int rowsBefore = 0;
  std::vector<ItemRow> rowsInFile;
  std::string before;
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    std::string problem;
    const std::optional<std::string> bytes = ReadWholeFile(file, kItemListFileLimit, problem);
    if (!bytes) {
      std::cerr << "plexomar-cli add: cannot read " << options.list
                << (problem.empty() ? "" : " (" + problem + ")") << "\n";
      return 3;
    }
    before = *bytes;
    rowsInFile = ParseItemListBytes(before);
    rowsBefore = static_cast<int>(rowsInFile.size());
  }

  const InstallSettings install = LoadInstallSettings();
  // The installation's proxy and the sign-in cookies the window left behind.
  for (const std::string& problem : {install.fileProblem, ApplyNetworkSettings(install)})
    if (!problem.empty()) std::cerr << "plexomar-cli add: " << problem << "\n";
  ConsoleCollectHost host(*mode, rowsBefore, options, file, std::move(before),
                          LoadAppSettings(SettingsFilePath()).pagePauseMs);
  host.RememberIds(rowsInFile);
  const StopSignals signals;
  HttpPageBrowser browser(FetchFollowingRedirects);
  Collector collector(host, browser, install, ItemFetchers{FetchPageWithHttp, FetchPageWithComHttp},
                      FetchWithHttp);
  // Today's shop pages need a browser: the headless host, started only when
  // such a page is met, once per collection.
  collector.SetShopBrowserFactory([&host]() -> std::unique_ptr<ShopBrowser> {
    std::string why;
    std::unique_ptr<BrowserHostClient> client =
        BrowserHostClient::Start([&host] { return host.StopRequested(); }, &why);
    if (!client) std::cerr << "plexomar-cli add: cannot start the browser host: " << why << "\n";
    return client;
  });

  int exitCode = 0;
  int inList = 0;
  for (const std::string& address : options.addresses) {
    host.address = address;
    collector.AddToList(address);
    host.KeepRows();                  // a single add's row, or one the last page left
    if (host.rangeRefused) return 2;  // nothing read: the user fixes the range first
    if (!host.writeError.empty()) break;
    if (gStopSignal.load()) {
      std::cerr << "plexomar-cli add: stopped; the " << host.KeptRows()
                << " rows read so far are in " << options.list << "\n";
      exitCode = 130;
      break;
    }
    if (!collector.BrowserFailure().empty()) {
      std::cerr << "plexomar-cli add: the browser host stopped answering while reading " << address
                << " (" << collector.BrowserFailure() << "); the " << collector.LastCounts().added
                << " rows read before are in " << options.list << "; add again to read the rest\n";
      exitCode = 5;
      break;
    }
    if (collector.StoppedAtBlock()) {
      // The rows found before the block are kept; the user passes the check
      // in the window's browser and adds the rest again.
      std::cerr << "plexomar-cli add: stopped at the marketplace's verification page while "
                   "reading "
                << address
                << "; pass the check in the program's window (an add there opens the page in its "
                   "browser), then add again\n";
      exitCode = 4;
      break;
    }
    const Collector::Counts& counts = collector.LastCounts();
    inList += counts.inList;
    if (counts.added == 0 && counts.inList == 0 && counts.repeated == 0) exitCode = 1;
  }
  if (!host.writeError.empty()) {
    std::cerr << "plexomar-cli add: cannot write " << options.list << " (" << host.writeError
              << "); it holds the " << host.KeptRows() << " rows written before\n";
    return 3;
  }
  std::cout << options.list << ": " << host.KeptRows() << " rows added, " << inList
            << " already in the list, " << host.RowCount() << " in the list now\n";
  return exitCode;
}

const CommandRegistration kAdd("add", [](CLI::App& app) {
  auto* command = app.add_subcommand(
      "add",
      "Add items to an item list file: one item page, a shop category list, or a whole shop");
  auto options = std::make_shared<AddOptions>();
  command->add_option("--mode", options->mode, "item | list | shop (or 单品 | 列表 | 店铺)")
      ->required();
  command->add_option("ADDRESS", options->addresses, "Item, category or shop address")->required();
  command->add_option("--list", options->list, "Item list file (created when missing)")->required();
  command->add_option("--from", options->from,
                      "First list page to read of a shop of more than 35 pages (default: 1)");
  command->add_option("--to", options->to,
                      "Last list page to read of a shop of more than 35 pages (default: the last)");
  AddHomeOption(*command);
  command->callback([options] { SetExitCode(RunAdd(*options)); });
});

}  // namespace
}  // namespace plexomar::cli
