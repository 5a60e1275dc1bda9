#pragma once
// Watching the source: the remembered items (source_store.h) are read again
// at the marketplace and compared with their snapshots. The reading is a
// run's (generation_run.h, SetCheckOnly): its workers, limits, pace and the
// verification hand-off, with an item part that asks for the page alone, so
// a check writes no pictures. What changed is one SourceChange each; the
// changes go to a report file, and the items still on sale that changed are
// what an update package is generated from.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "generate/item_context.h"
#include "generate/open_item.h"
#include "generate/source_snapshot.h"

namespace plexomar {

enum class SourceChangeKind {
  Gone,         // 404/410, a take-down page
  BackOnSale,   // gone at the last check, on sale again
  Price,        // the item's price (and with it the listing price)
  SkuPrice,     // one SKU's own price
  SoldOut,      // stock to 0 (the item's, else one SKU's)
  BackInStock,  // stock from 0
  Stock,        // the item's stock by more than the threshold
  SkuAdded,
  SkuRemoved,
  Title,
};
inline constexpr SourceChangeKind kSourceChangeKinds[] = {
    SourceChangeKind::Gone,     SourceChangeKind::BackOnSale, SourceChangeKind::Price,
    SourceChangeKind::SkuPrice, SourceChangeKind::SoldOut,    SourceChangeKind::BackInStock,
    SourceChangeKind::Stock,    SourceChangeKind::SkuAdded,   SourceChangeKind::SkuRemoved,
    SourceChangeKind::Title};

/// The kind as the report and the window name it ("下架", "价格" …).
std::string_view SourceChangeKindName(SourceChangeKind kind);

struct SourceChange {
  std::string offerId;
  std::string title;
  SourceChangeKind kind = SourceChangeKind::Price;
  std::string before;
  std::string after;
  std::string address;
};

/// Stock changes below this many percent of the old stock are not reported.
inline constexpr int kDefaultStockChangePercent = 50;

/// What changed from before to now (now read today). listing: the seller's
/// rules of today, which make the new listing price. Empty when nothing did.
std::vector<SourceChange> CompareSnapshots(const SourceSnapshot& before, const SourceSnapshot& now,
                                           const SellerRules& listing,
                                           int stockChangePercent = kDefaultStockChangePercent);

/// The item's stock: its SKUs' summed when they give any, else its quantity.
std::optional<long long> SourceStock(const SourceSnapshot& snapshot);

/// The report's header and one row per change: offer id, title, kind, old, new, address.
std::vector<std::string> SourceReportHeader();
std::vector<std::vector<std::string>> SourceReportRows(const std::vector<SourceChange>& changes);
/// "<offer id> <kind>：<old> → <new>  <title>", the line the check prints per change.
std::string SourceChangeLine(const SourceChange& change);

/// The default report path: the default package folder, "货源变化" + epoch seconds + ".csv".
std::filesystem::path DefaultSourceReportPath(std::int64_t epochSeconds);

/// The snapshot of a page just read, before the seller's rules touch it:
/// title, prices, quantity and SKUs; listingPrice under rules. Address, times
/// and package are left for the caller.
SourceSnapshot SnapshotOfPage(const std::string& offerId, const ItemPage& page,
                              const SellerRules& rules);

/// How one remembered item came out of a check.
struct SourceReading {
  enum class Outcome { Read, Gone, Failed };
  Outcome outcome = Outcome::Failed;
  SourceSnapshot now;  // Read: the item today (address, times and package not set)
  std::string reason;  // Gone, Failed: why
};

/// The item part of a check run and what it read. Thread-safe: the run's
/// workers call the part side by side.
class SourceReadings {
 public:
  /// For GenerationRun's ItemStart: reads the page and notes the outcome; an
  /// item read (or found gone) counts as written, one that could not be read
  /// as failed; one met by the verification page is left for the run to try
  /// again. Never returns an open item: there are no pictures to wait for.
  std::unique_ptr<OpenItem> ReadItem(ItemContext& ctx);

  /// Every outcome so far, by offer id.
  std::map<std::string, SourceReading> Take();

 private:
  std::mutex mutex_;
  std::map<std::string, SourceReading> readings_;
};

/// The outcome of comparing a check's readings with the remembered items.
struct SourceComparison {
  std::vector<SourceChange> changes;  // in the order of the remembered items
  /// Offer ids of the changed items still on sale: the update package's.
  std::vector<std::string> changedOnSale;
  /// The snapshots as the store keeps them after the check (read or gone
  /// items only; one that failed keeps its old snapshot).
  std::vector<SourceSnapshot> updated;
  int read = 0, gone = 0, failed = 0, unchecked = 0;
};
/// now: the time of the check (Unix seconds).
SourceComparison CompareReadings(const std::vector<SourceSnapshot>& remembered,
                                 const std::map<std::string, SourceReading>& readings,
                                 const SellerRules& listing, int stockChangePercent,
                                 std::int64_t now);

}  // namespace plexomar
