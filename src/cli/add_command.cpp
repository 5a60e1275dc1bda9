// plexomar-cli add: the "添加到列表" button without a window. Rows go to the
// end of an item list file; the progress lines go to stdout.
//
// Exit codes: 0 rows added; 1 an address gave none; 2 page range refused;
// 3 list file problem; 4 stopped at a verification page (the rows added
// before it are written to the list).
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <unordered_set>

#include "model/file_bytes.h"
#include "model/install_settings.h"
#include "model/item_list_file.h"
#include "cli/browser_host_client.h"
#include "cli/command_registry.h"
#include "collect/collector.h"
#include "collect/default_fetchers.h"
#include "collect/page_range.h"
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

class ConsoleCollectHost : public CollectHost {
 public:
  ConsoleCollectHost(CollectionMode mode, int rowsBefore, const AddOptions& options)
      : mode_(mode), rowsBefore_(rowsBefore), options_(options) {}

  void AppendLog(const std::string& line) override {
    std::cout << ReplaceAll(line, "\r\n", "\n") << std::flush;
  }
  void AppendRow(const ItemRow& row) override {
    newRows.push_back(row);
    ids_.insert(row.id);
  }
  bool HasItemId(const std::string& id) const override { return ids_.count(id) > 0; }
  void RememberIds(const std::vector<ItemRow>& rows) {
    for (const ItemRow& row : rows) ids_.insert(row.id);
  }
  int RowCount() const override { return rowsBefore_ + static_cast<int>(newRows.size()); }
  void ShowRowCount(int) override {}
  CollectionMode Mode() const override { return mode_; }

  bool AskPageRange(ListingSource& source) override {
    const int total = source.lastPage;
    if (!options_.from || !options_.to) {
      std::cerr << "plexomar-cli add: " << address << " has " << total
                << " list pages, more than 35; choose the pages to read with --from N --to M"
                << " (the start below " << total << ", at most 36 pages)\n";
      rangeRefused = true;
      return false;
    }
    const PageRangeVerdict verdict = CheckPageRange(*options_.from, *options_.to, total);
    if (verdict != PageRangeVerdict::Accepted) {
      std::cerr << "plexomar-cli add: " << address << " (" << total
                << " pages): " << PageRangeMessage(verdict) << "\n";
      rangeRefused = true;
      return false;
    }
    ApplyPageRange(source, *options_.from, *options_.to);
    return true;
  }

  std::vector<ItemRow> newRows;
  std::string address;  // the one being added, for the messages
  bool rangeRefused = false;

 private:
  CollectionMode mode_;
  int rowsBefore_;
  const AddOptions& options_;
  std::unordered_set<std::string> ids_;
};

// Adds the rows after the file's own bytes, which stay byte for byte; the
// whole list is replaced at once, so a failed write leaves the old list whole.
// A title holding "||" or a line break would split or break its row, so the
// fields go through ItemListField.
bool AppendRows(const std::filesystem::path& file, const std::vector<ItemRow>& rows,
                const std::string& before, std::string* error) {
  std::string bytes = before;
  if (!bytes.empty() && bytes.back() != '\n') bytes += "\r\n";
  for (const ItemRow& row : rows) {
    bytes += Utf8ToGbk(ItemListField(row.name) + "||" + ItemListField(row.id) + "||" +
                       ItemListField(row.price) + "||" + ItemListField(row.address) + "\r\n");
  }
  return WriteFileAtomically(file, bytes, error);
}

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
    const std::optional<std::string> bytes = ReadWholeFile(file);
    if (!bytes) {
      std::cerr << "plexomar-cli add: cannot read " << options.list << "\n";
      return 3;
    }
    before = *bytes;
    rowsInFile = ParseItemListBytes(before);
    rowsBefore = static_cast<int>(rowsInFile.size());
  }

  const InstallSettings install = LoadInstallSettings();
  // The installation's proxy and the sign-in cookies the window left behind.
  ApplyNetworkSettings(install);
  ConsoleCollectHost host(*mode, rowsBefore, options);
  host.RememberIds(rowsInFile);
  HttpPageBrowser browser(FetchFollowingRedirects);
  Collector collector(host, browser, install, ItemFetchers{FetchPageWithHttp, FetchPageWithComHttp},
                      FetchWithHttp);
  // Today's shop pages need a browser: the headless host, started only when
  // such a page is met, once per collection.
  collector.SetShopBrowserFactory([]() -> std::unique_ptr<ShopBrowser> {
    std::string why;
    std::unique_ptr<BrowserHostClient> client = BrowserHostClient::Start(&why);
    if (!client) std::cerr << "plexomar-cli add: cannot start the browser host: " << why << "\n";
    return client;
  });

  int exitCode = 0;
  for (const std::string& address : options.addresses) {
    host.address = address;
    const std::size_t before = host.newRows.size();
    collector.AddToList(address);
    if (host.rangeRefused) return 2;  // nothing written: the user fixes the range first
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
    if (host.newRows.size() == before) exitCode = 1;
  }
  std::string error;
  if (!host.newRows.empty() && !AppendRows(file, host.newRows, before, &error)) {
    std::cerr << "plexomar-cli add: cannot write " << options.list << " (" << error
              << "); the list is as it was\n";
    return 3;
  }
  std::cout << options.list << ": " << host.newRows.size() << " rows added, " << host.RowCount()
            << " in the list\n";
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
  command->add_option("--from", options->from, "First list page to read (more than 35 pages)");
  command->add_option("--to", options->to, "Last list page to read (more than 35 pages)");
  AddHomeOption(*command);
  command->callback([options] { SetExitCode(RunAdd(*options)); });
});

}  // namespace
}  // namespace plexomar::cli
