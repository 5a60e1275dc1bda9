/*
 * Rereads remembered items and turns the differences into report rows. ReadItem, called by a run's
 * workers, notes one outcome per offer id under a mutex, and Take hands them over. CompareReadings
 * matches them with the remembered snapshots, builds each item's new snapshot and passes old and
 * new to CompareSnapshots. There a ChangeList gathers the changes in a fixed order: sale state,
 * title, price, item stock, SKUs. Prices are compared as the source gives them; the seller's
 * formula only shapes the price texts and the stored listing price.
 */
#include "generate/source_watch.h"

#include <cstdlib>

#include "generate/failure_reason.h"
#include "generate/item_page_step.h"
#include "generate/package_location.h"
#include "generate/seller_rules_apply.h"
#include "web/text_utils.h"

namespace plexomar {
namespace {

// Prices are compared as amounts: "12" and "12.00" are the same price.
bool SamePrice(const std::string& a, const std::string& b) {
  // Amounts are compared when both texts parse; if either does not, the texts must match exactly.
  const auto fa = PriceFen(a), fb = PriceFen(b);
  return fa && fb ? *fa == *fb : a == b;
}

std::optional<long long> StockNumber(const std::string& text) {
  // Fifteen digits fit in a long long, so atoll cannot overflow here. Empty text, signs, decimals
  // and words give no number, which CompareStock takes as unknown, not as zero.
  if (text.empty() || text.size() > 15) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  return std::atoll(text.c_str());
}

// "12.00", or "12.00（售价 15.60）" when the seller's formula makes another price of it.
std::string PriceText(const std::string& price, const std::string& listing) {
  return listing.empty() || listing == price ? price : price + "（售价 " + listing + "）";
}

std::string StockText(std::optional<long long> stock) {
  return stock ? std::to_string(*stock) : std::string("?");
}

// Stamps each change with the item's id, title and address. It holds a reference to before, which
// must outlive it; an empty new title falls back to the old one.
class ChangeList {
 public:
  ChangeList(const SourceSnapshot& before, const SourceSnapshot& now)
      : before_(before), title_(now.title.empty() ? before.title : now.title) {}
  void Add(SourceChangeKind kind, std::string old, std::string now) {
    changes_.push_back(
        {before_.offerId, title_, kind, std::move(old), std::move(now), before_.address});
  }
  std::vector<SourceChange> Take() { return std::move(changes_); }
  bool LastIs(SourceChangeKind kind) const {
    return !changes_.empty() && changes_.back().kind == kind;
  }

 private:
  const SourceSnapshot& before_;
  std::string title_;
  std::vector<SourceChange> changes_;
};

// Sold out, back in stock, or (for the item as a whole) a change beyond the threshold.
void CompareStock(ChangeList& list, std::optional<long long> before, std::optional<long long> now,
                  const std::string& what, int percent, bool wholeItem) {
  // Unknown stock on either side reports nothing. For the threshold, take 50 percent and 100
  // before: 150 gives 5000 against 5000 and stays unreported, 151 gives 5100 and is reported.
  // Multiplying instead of dividing avoids rounding. Moves from or to zero are caught by the first
  // two branches, whatever the percentage.
  if (!before || !now || *before == *now) return;
  const std::string prefix = what.empty() ? "" : what + " ";
  if (*before > 0 && *now == 0)
    list.Add(SourceChangeKind::SoldOut, prefix + StockText(before), prefix + "0");
  else if (*before == 0 && *now > 0)
    list.Add(SourceChangeKind::BackInStock, prefix + "0", prefix + StockText(now));
  else if (wholeItem &&
           std::llabs(*now - *before) * 100 > static_cast<long long>(percent) * *before)
    list.Add(SourceChangeKind::Stock, StockText(before), StockText(now));
}

void CompareSkus(ChangeList& list, const SourceSnapshot& before, const SourceSnapshot& now,
                 const SellerRules& listing, int percent, bool perSkuStock) {
  // SKUs are matched by their value texts, so a mere change of order adds or removes none. emplace
  // keeps the first of several SKUs with the same text.
  std::map<std::string, const SourceSku*> old, current;
  for (const SourceSku& sku : before.skus) old.emplace(sku.values, &sku);
  for (const SourceSku& sku : now.skus) current.emplace(sku.values, &sku);
  for (const SourceSku& sku : before.skus)
    if (!current.count(sku.values)) list.Add(SourceChangeKind::SkuRemoved, sku.values, "");
  for (const SourceSku& sku : now.skus) {
    const auto found = old.find(sku.values);
    if (found == old.end()) {
      list.Add(SourceChangeKind::SkuAdded, "", sku.values);
      continue;
    }
    const SourceSku& was = *found->second;
    // Both sides go through today's formula, since a SourceSku holds no listing price from before.
    if (!SamePrice(was.price, sku.price))
      list.Add(SourceChangeKind::SkuPrice,
               sku.values + " " + PriceText(was.price, ApplyPriceFormula(listing, was.price)),
               sku.values + " " + PriceText(sku.price, ApplyPriceFormula(listing, sku.price)));
    if (perSkuStock)
      CompareStock(list, StockNumber(was.stock), StockNumber(sku.stock), sku.values, percent,
                   false);
  }
}

}  // namespace

SourceSnapshot SnapshotOfPage(const std::string& offerId, const ItemPage& page,
                              const SellerRules& rules) {
  SourceSnapshot snapshot;
  snapshot.offerId = offerId;
  // The title takes a different route for each page layout. CompareSnapshots matches titles as
  // plain text, so a change in this decoding would show up as changed titles.
  snapshot.title = page.layout == ItemPageLayout::Older ? DecodeTitleEntities(page.title)
                                                        : CurrentLayoutTitle(page.title);
  snapshot.price = SourceItemPrice(page);
  snapshot.listingPrice = ApplyPriceFormula(rules, snapshot.price);
  snapshot.quantity = page.quantity;
  snapshot.skus.reserve(page.skus.size());
  // The joined text is the key CompareSkus matches on. With another separator, remembered
  // two-value SKUs would be reported as removed and added again.
  for (const PageSku& sku : page.skus)
    snapshot.skus.push_back(
        {sku.twoValues ? sku.first + "/" + sku.second : sku.first, sku.price, sku.stock});
  return snapshot;
}

std::string_view SourceChangeKindName(SourceChangeKind kind) {
  switch (kind) {
    case SourceChangeKind::Gone:
      return "下架";
    case SourceChangeKind::BackOnSale:
      return "重新上架";
    case SourceChangeKind::Price:
      return "价格";
    case SourceChangeKind::SkuPrice:
      return "SKU价格";
    case SourceChangeKind::SoldOut:
      return "售罄";
    case SourceChangeKind::BackInStock:
      return "补货";
    case SourceChangeKind::Stock:
      return "库存";
    case SourceChangeKind::SkuAdded:
      return "SKU增加";
    case SourceChangeKind::SkuRemoved:
      return "SKU删除";
    case SourceChangeKind::Title:
      return "标题";
  }
  return "";
}

std::optional<long long> SourceStock(const SourceSnapshot& snapshot) {
  std::optional<long long> sum;
  // SKUs without a number are left out of the sum: "5", "" and "7" make 12. The sum stays empty,
  // not 0, when none gives one, and then the item's quantity counts.
  for (const SourceSku& sku : snapshot.skus)
    if (const auto stock = StockNumber(sku.stock)) sum = sum.value_or(0) + *stock;
  return sum ? sum : StockNumber(snapshot.quantity);
}

std::vector<SourceChange> CompareSnapshots(const SourceSnapshot& before, const SourceSnapshot& now,
                                           const SellerRules& listing, int stockChangePercent) {
  ChangeList list(before, now);
  // For a gone item the disappearance is the sole change, reported when the earlier snapshot was
  // still on sale and not again at later checks.
  if (now.gone) {
    if (!before.gone) list.Add(SourceChangeKind::Gone, "在售", now.goneReason);
    return list.Take();
  }
  if (before.gone) list.Add(SourceChangeKind::BackOnSale, before.goneReason, "在售");
  if (before.title != now.title) list.Add(SourceChangeKind::Title, before.title, now.title);
  if (!SamePrice(before.price, now.price))
    list.Add(SourceChangeKind::Price, PriceText(before.price, before.listingPrice),
             PriceText(now.price, ApplyPriceFormula(listing, now.price)));
  // Once the whole item sold out or came back, its SKUs doing the same says nothing more.
  CompareStock(list, SourceStock(before), SourceStock(now), "", stockChangePercent, true);
  // Only CompareStock adds these two kinds, and nothing is added between its call and this test,
  // so looking at the last change is enough.
  const bool itemTurned =
      list.LastIs(SourceChangeKind::SoldOut) || list.LastIs(SourceChangeKind::BackInStock);
  CompareSkus(list, before, now, listing, stockChangePercent, !itemTurned);
  return list.Take();
}

std::vector<std::string> SourceReportHeader() {
  return {"1688货号", "标题", "变化", "原来", "现在", "地址"};
}

std::vector<std::vector<std::string>> SourceReportRows(const std::vector<SourceChange>& changes) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(changes.size());
  for (const SourceChange& c : changes)
    rows.push_back({c.offerId, c.title, std::string(SourceChangeKindName(c.kind)), c.before,
                    c.after, c.address});
  return rows;
}

// An added SKU has no old text and a removed one no new text; the dash fills the empty side.
std::string SourceChangeLine(const SourceChange& change) {
  return change.offerId + " " + std::string(SourceChangeKindName(change.kind)) + "：" +
         (change.before.empty() ? "—" : change.before) + " → " +
         (change.after.empty() ? "—" : change.after) + "  " + change.title;
}

std::filesystem::path DefaultSourceReportPath(std::int64_t epochSeconds) {
  return DefaultPackageFolder() / PathFromUtf8("货源变化" + std::to_string(epochSeconds) + ".csv");
}

std::unique_ptr<OpenItem> SourceReadings::ReadItem(ItemContext& ctx) {
  FetchItemPage(ctx);
  // Met by the verification page, the run tries the item again once the
  // check is passed; a stopped item was not read at all.
  if (!ctx.blockedUrl.empty() || ctx.Stopped()) return nullptr;
  SourceReading reading;
  // Gone is a valid result of a check, so its reason moves into the reading and ctx is cleared of
  // it. A page without a title counts as failed instead.
  if (ctx.failureReason == FailureReason::kItemGone) {
    reading.outcome = SourceReading::Outcome::Gone;
    reading.reason = ctx.failureReason;
    ctx.failureReason.clear();
  } else if (ctx.failureReason.empty() && ctx.record.title.empty()) {
    ctx.failureReason = FailureReason::kNoTitle;
  }
  if (!ctx.failureReason.empty()) {
    reading.reason = ctx.failureReason;
  } else if (reading.outcome != SourceReading::Outcome::Gone) {
    reading.outcome = SourceReading::Outcome::Read;
    // The listing price made with default rules here is not used; CompareReadings works it out
    // from the rules it is given.
    reading.now = SnapshotOfPage(ctx.itemId, ctx.page, SellerRules{});
  }
  ctx.written = reading.outcome != SourceReading::Outcome::Failed;
  // Locked only for the map, after the page has been fetched, so workers do not wait for each
  // other's requests. An item read again replaces its earlier reading.
  std::lock_guard lock(mutex_);
  readings_[ctx.itemId] = std::move(reading);
  return nullptr;
}

std::map<std::string, SourceReading> SourceReadings::Take() {
  std::lock_guard lock(mutex_);
  return std::move(readings_);
}

SourceComparison CompareReadings(const std::vector<SourceSnapshot>& remembered,
                                 const std::map<std::string, SourceReading>& readings,
                                 const SellerRules& listing, int stockChangePercent,
                                 std::int64_t now) {
  SourceComparison result;
  for (const SourceSnapshot& before : remembered) {
    const auto found = readings.find(before.offerId);
    if (found == readings.end()) {
      ++result.unchecked;
      continue;
    }
    const SourceReading& reading = found->second;
    if (reading.outcome == SourceReading::Outcome::Failed) {
      ++result.failed;
      continue;
    }
    // What the listing is and where it went stay; the source's values are today's.
    SourceSnapshot after = before;
    // For a gone item, after still holds the old title, prices and SKUs, so if it returns it is
    // compared with what was last seen on sale.
    if (reading.outcome == SourceReading::Outcome::Gone) {
      ++result.gone;
      after.gone = true;
      after.goneReason = reading.reason;
    } else {
      ++result.read;
      const SourceSnapshot& read = reading.now;
      after.gone = false;
      after.goneReason.clear();
      after.title = read.title;
      after.price = read.price;
      after.listingPrice = ApplyPriceFormula(listing, read.price);
      after.quantity = read.quantity;
      after.skus = read.skus;
    }
    std::vector<SourceChange> changes =
        CompareSnapshots(before, after, listing, stockChangePercent);
    // checkedAt moves at each successful check, changedAt only when something differs; an item
    // that was already gone yields no change and keeps its old time.
    after.checkedAt = now;
    if (!changes.empty()) {
      after.changedAt = now;
      if (!after.gone) result.changedOnSale.push_back(before.offerId);
    }
    for (SourceChange& change : changes) result.changes.push_back(std::move(change));
    result.updated.push_back(std::move(after));
  }
  return result;
}

}  // namespace plexomar
