/*
 * Decides whether the seller's filters skip an item and, if not, rewrites its title, prices and
 * stock in place. Both package formats take the same path: gather the price range and stock sum
 * from the values as read, settle ctx.skipRule, and change values only after that, so filters
 * never see a changed price and a skipped item keeps its own. The Taobao path edits the page's
 * typed SKUs and builds the package text from them again; the Business Assistant path edits the
 * SKU array as text, through a small scanner that tracks quotes and nesting depth.
 */
#include "generate/seller_rules_step.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "generate/progress_log.h"
#include "generate/seller_rules_apply.h"
#include "pages/sku_extract.h"
#include "web/text_utils.h"

namespace plexomar {

namespace {

// ---- The Business Assistant package's SKU array ------------------------------
// Only the fields of each SKU object itself are touched, never those of the
// storage details nested in it.

struct Span {
  // Half open: begin is the first character of the value, end the one after its last. The
  // positions hold only for the text they were found in, until that text changes.
  std::size_t begin = 0, end = 0;
};

// Index of the quote that closes the string opening at open.
std::size_t StringEnd(std::string_view text, std::size_t open) {
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    // The character after a backslash is passed over, so \" does not close the string.
    if (text[i] == '\\')
      ++i;
    else if (text[i] == '"')
      return i;
  }
  // An unclosed string runs to the end of the text, which also ends the scanning loops of the
  // callers.
  return text.size();
}

std::size_t SkipBlanks(std::string_view text, std::size_t i) {
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
    ++i;
  return i;
}

// The value of key among the object's own fields: inside its quotes for a text.
std::optional<Span> OwnField(std::string_view object, std::string_view key) {
  // Depth 1 is inside the object's own braces; a field of the same name in a nested object sits at
  // depth 2 or more and is passed over.
  int depth = 0;
  for (std::size_t i = 0; i < object.size(); ++i) {
    const char c = object[i];
    if (c == '"') {
      const std::size_t close = StringEnd(object, i);
      if (depth == 1) {
        std::size_t j = SkipBlanks(object, close + 1);
        // A string counts as a key only when a colon follows it, so a text value that happens to
        // equal the key is not taken for it.
        if (j < object.size() && object[j] == ':' && object.substr(i + 1, close - i - 1) == key) {
          j = SkipBlanks(object, j + 1);
          if (j < object.size() && object[j] == '"') return Span{j + 1, StringEnd(object, j)};
          // A bare value, such as a number, runs to the next comma or closing brace, blanks before
          // that included; the number readers trim them.
          std::size_t end = j;
          while (end < object.size() && object[end] != ',' && object[end] != '}') ++end;
          return Span{j, end};
        }
      }
      // Continues after the closing quote, so braces and brackets inside a string never alter the
      // depth.
      i = close;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return std::nullopt;
}

// The objects of the array's top level, each from its "{" to its "}".
std::vector<std::string> ArrayObjects(std::string_view array) {
  std::vector<std::string> objects;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < array.size(); ++i) {
    const char c = array[i];
    if (c == '"') {
      i = StringEnd(array, i);
    } else if (c == '{' || c == '[') {
      // Depth is tested before it is raised here and after it is lowered below, so both tests see
      // the array's own level, 1, and nested objects stay part of the one around them.
      if (c == '{' && depth == 1) start = i;
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
      if (c == '}' && depth == 1) objects.emplace_back(array.substr(start, i - start + 1));
    }
  }
  return objects;
}

void ReplaceSpan(std::string& text, const Span& span, const std::string& value) {
  text.replace(span.begin, span.end - span.begin, value);
}

// A missing field and an empty one both give "", which the price and stock readers take as no
// figure.
std::string FieldText(const std::string& object, std::string_view key) {
  const std::optional<Span> span = OwnField(object, key);
  return span ? object.substr(span->begin, span->end - span->begin) : std::string();
}

// Stock figures of a page may be any length; counts and sums stop at a
// ceiling far above any real stock, so no sum of them overflows.
constexpr long long kStockCeiling = 1'000'000'000'000LL;

// Digits only: a sign, a decimal point or a word gives nothing, not 0. The ceiling is applied at
// each digit, so value * 10 + 9 stays near 10^13 however long the text is.
std::optional<long long> StockNumber(std::string_view text) {
  const std::string trimmed = Trim(text);
  if (trimmed.empty()) return std::nullopt;
  long long value = 0;
  for (char c : trimmed) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min(value * 10 + (c - '0'), kStockCeiling);
  }
  return value;
}

// Expects both figures at or below the ceiling, as StockNumber returns them.
long long StockSum(long long a, long long b) { return std::min(a + b, kStockCeiling); }

struct SkuFacts {
  std::optional<long long> lowestFen, highestFen;
  std::optional<long long> stock;  // summed; nothing without SKUs
  int count = 0;
  int withStock = 0;
};

void NotePrice(SkuFacts& facts, std::string_view price) {
  // A price of 0 is ignored like an unreadable one; otherwise it would become the lowest price and
  // trip the minimum price filter.
  if (const std::optional<long long> fen = PriceFen(price); fen && *fen > 0) {
    facts.lowestFen = facts.lowestFen ? std::min(*facts.lowestFen, *fen) : *fen;
    facts.highestFen = facts.highestFen ? std::max(*facts.highestFen, *fen) : *fen;
  }
}

// A SKU without a stock figure is not known to be empty: it counts for no filter.
void NoteStock(SkuFacts& facts, std::string_view stock) {
  const std::optional<long long> value = StockNumber(stock);
  if (!value) return;
  ++facts.count;
  facts.stock = StockSum(facts.stock.value_or(0), *value);
  if (*value > 0) ++facts.withStock;
}

// Both prices of a SKU enter the range because the formula is later put on both, and SkipRule has
// to test the results at either end.
SkuFacts SkuArrayFacts(std::string_view skuArray) {
  SkuFacts facts;
  for (const std::string& object : ArrayObjects(skuArray)) {
    NotePrice(facts, FieldText(object, "discountPrice"));
    NotePrice(facts, FieldText(object, "price"));
    NoteStock(facts, FieldText(object, "amountOnSale"));
  }
  return facts;
}

// The price of the first tier, for the log: "2:15.00`10:14.00" gives "15.00".
std::string FirstTierPrice(std::string_view ranges) {
  const std::string first(ranges.substr(0, ranges.find('`')));
  const std::size_t colon = first.find(':');
  return colon == std::string::npos ? std::string() : first.substr(colon + 1);
}

void Note(const ItemContext& ctx, const std::string& what) {
  ctx.Log(ProgressLog::RuleApplied(ctx.thread, ctx.row, ctx.total, what));
}

void ApplyTitle(ItemContext& ctx, const SellerRules& rules) {
  const std::string before = ctx.record.title;
  const std::string after = ApplyTitleRules(rules, before);
  if (after == before) return;
  ctx.record.title = after;
  Note(ctx, "标题规则：" + after);
}

void NotePriceChange(const ItemContext& ctx, const std::string& before, const std::string& after) {
  if (before != after) Note(ctx, "价格规则：" + before + " → " + after);
}

// The item's quantity when the stock rules change what its SKUs list.
void ApplyItemStock(ItemContext& ctx, const SellerRules& rules, std::optional<long long> skuSum) {
  // With SKUs the total is the sum of their stock after the rules, so a cap is not applied to it
  // again: stocks 5, 300 and 40 under a cap of 100 give 5 + 100 + 40 = 145. Without SKU stock the
  // rule works on the item's own quantity.
  const std::string before = ctx.record.num;
  // The listing site takes at most kMaxRuleStock in total.
  if (skuSum && (rules.StockRulesOn() || rules.skipZeroStockSkus))
    ctx.record.num = std::to_string(std::min(*skuSum, kMaxRuleStock));
  else if (!skuSum)
    ctx.record.num = ApplyStockRule(rules, ctx.record.num);
  if (ctx.record.num != before && rules.StockRulesOn())
    Note(ctx, "库存规则：" + before + " → " + ctx.record.num);
}

void ApplyToTaobaoItem(ItemContext& ctx, const SellerRules& rules) {
  SkuFacts facts;
  // The reference price joins the range only when there are no SKUs or one lacks its own price;
  // otherwise a price no SKU carries could get the item skipped.
  bool referenceUsed = ctx.page.skus.empty();
  for (const PageSku& sku : ctx.page.skus) {
    NotePrice(facts, sku.price);
    NoteStock(facts, sku.stock);
    if (sku.price.empty()) referenceUsed = true;
  }
  if (referenceUsed) NotePrice(facts, ctx.page.referencePrice);
  // Filled by position, in the order ItemFacts declares its fields: the highest price comes last,
  // after the title.
  ItemFacts item{facts.lowestFen, facts.stock ? facts.stock : StockNumber(ctx.record.num),
                 ctx.record.title, facts.highestFen};
  // The count test keeps an item whose SKUs give no readable stock from being skipped here.
  if (rules.skipZeroStockSkus && facts.count > 0 && facts.withStock == 0) {
    ctx.skipRule = "SKU 库存都为 0";
    return;
  }
  if (ctx.skipRule = SkipRule(rules, item); !ctx.skipRule.empty()) return;

  ApplyTitle(ctx, rules);
  if (!rules.PriceFormulaOn() && !rules.StockRulesOn() && !rules.skipZeroStockSkus) return;

  // The typed SKUs change, and the package's SKU text is made from them again.
  std::vector<PageSku> skus;
  int removed = 0;
  std::optional<long long> skuSum;
  for (PageSku sku : ctx.page.skus) {
    // Tested on the stock as read, before a fixed stock could hide the zero: with stock fixed at
    // 50, a SKU at 0 is removed, not listed with 50. An unreadable stock is an empty optional,
    // which does not equal 0, so that SKU stays.
    if (rules.skipZeroStockSkus && StockNumber(sku.stock) == 0LL) {
      ++removed;
      continue;
    }
    if (!sku.price.empty()) sku.price = ApplyPriceFormula(rules, sku.price);
    sku.stock = ApplyStockRule(rules, sku.stock);
    skuSum = StockSum(skuSum.value_or(0), StockNumber(sku.stock).value_or(0));
    skus.push_back(std::move(sku));
  }
  if (removed) Note(ctx, "去掉库存为 0 的 SKU " + std::to_string(removed) + " 个");
  const std::string before = ctx.record.price;
  ctx.page.referencePrice = ApplyPriceFormula(rules, ctx.page.referencePrice);
  ctx.page.skus = std::move(skus);
  // Has to follow the changes to both the reference price and the SKUs, since the record's price
  // and SKU text come from them.
  const SkuText sku = BuildSkuTextFrom(ctx.page.referencePrice, ctx.page.skus);
  ctx.record.price = sku.price;
  ctx.record.skuProps = sku.text;
  NotePriceChange(ctx, before, ctx.record.price);
  ApplyItemStock(ctx, rules, skuSum);
}

void ApplyToBusinessItem(ItemContext& ctx, const SellerRules& rules) {
  ItemRecord& record = ctx.record;
  SkuFacts facts = SkuArrayFacts(record.skuArray);
  std::size_t start = 0;
  // The last tier ends at the text's end, which sets start one past it and stops the loop.
  while (start <= record.priceRanges.size()) {
    std::size_t end = record.priceRanges.find('`', start);
    if (end == std::string::npos) end = record.priceRanges.size();
    const std::string tier = record.priceRanges.substr(start, end - start);
    if (const std::size_t colon = tier.find(':'); colon != std::string::npos)
      NotePrice(facts, tier.substr(colon + 1));
    start = end + 1;
  }
  ItemFacts item{facts.lowestFen, facts.stock ? facts.stock : StockNumber(record.num), record.title,
                 facts.highestFen};
  if (rules.skipZeroStockSkus && facts.count > 0 && facts.withStock == 0) {
    ctx.skipRule = "SKU 库存都为 0";
    return;
  }
  if (ctx.skipRule = SkipRule(rules, item); !ctx.skipRule.empty()) return;

  ApplyTitle(ctx, rules);
  if (rules.PriceFormulaOn()) {
    const std::string before = FirstTierPrice(record.priceRanges);
    // The attribute list's price ranges follow them when it is written.
    record.priceRanges = ApplyRulesToPriceRanges(rules, record.priceRanges);
    record.listedPrice = ApplyPriceFormula(rules, record.listedPrice);
    NotePriceChange(ctx, before, FirstTierPrice(record.priceRanges));
  }
  if (!rules.PriceFormulaOn() && !rules.StockRulesOn() && !rules.skipZeroStockSkus) return;
  int removed = 0;
  record.skuArray = ApplyRulesToSkuArray(rules, record.skuArray, removed);
  if (removed) Note(ctx, "去掉库存为 0 的 SKU " + std::to_string(removed) + " 个");
  // Read again from the rewritten array, so the total reflects capped or fixed stock and leaves
  // out removed SKUs.
  ApplyItemStock(ctx, rules, SkuArrayFacts(record.skuArray).stock);
}

}  // namespace

std::string ApplyRulesToPriceRanges(const SellerRules& rules, std::string_view ranges) {
  std::string out;
  std::size_t start = 0;
  // With <= a trailing '`' still yields a last, empty tier and the separator is kept. With a
  // multiplier of 1.1 alone, "2:15.00`10:14.00" becomes "2:16.50`10:15.40"; a tier without a colon
  // is copied as it stands.
  while (start <= ranges.size()) {
    std::size_t end = ranges.find('`', start);
    if (end == std::string_view::npos) end = ranges.size();
    const std::string_view tier = ranges.substr(start, end - start);
    if (start) out += '`';
    const std::size_t colon = tier.find(':');
    if (colon == std::string_view::npos) {
      out += tier;
    } else {
      out += tier.substr(0, colon + 1);
      out += ApplyPriceFormula(rules, tier.substr(colon + 1));
    }
    start = end + 1;
  }
  return out;
}

std::string ApplyRulesToSkuArray(const SellerRules& rules, std::string_view skuArray,
                                 int& removed) {
  removed = 0;
  const std::vector<std::string> objects = ArrayObjects(skuArray);
  if (objects.empty()) return std::string(skuArray);
  std::string out = "[";
  // Joining the objects again drops whatever stood between them, so the rebuilt text is used only
  // when a value or the number of SKUs changed.
  bool changed = false;
  for (std::string object : objects) {
    const std::optional<long long> stock = StockNumber(FieldText(object, "amountOnSale"));
    if (rules.skipZeroStockSkus && stock && *stock == 0) {
      ++removed;
      changed = true;
      continue;
    }
    for (std::string_view key : {"amountOnSale", "discountPrice", "price"}) {
      // Looked up afresh for each key: a replacement of another length, such as 9 to 100, shifts
      // the fields after it.
      const std::optional<Span> span = OwnField(object, key);
      if (!span) continue;
      const std::string value = object.substr(span->begin, span->end - span->begin);
      const std::string next =
          key == "amountOnSale" ? ApplyStockRule(rules, value) : ApplyPriceFormula(rules, value);
      if (next != value) {
        ReplaceSpan(object, *span, next);
        changed = true;
      }
    }
    // Looks at what has been written, not at the object's index, so no comma leads when the first
    // SKUs were removed.
    if (out.size() > 1) out += ',';
    out += object;
  }
  if (!changed) return std::string(skuArray);
  return out + "]";
}

// Run once per item, after ReadPricesAndSkus has filled the record. A second run would put the
// formula on changed prices (10.00 × 1.1 gives 11.00, then 12.10), and for the Business Assistant
// format a later ReadPricesAndSkus would write the page's own prices back.
void ApplySellerRules(ItemContext& ctx) {
  if (!ctx.rules || !ctx.rules->AnyOn()) return;
  if (ctx.format == PackageFormat::BusinessAssistant)
    ApplyToBusinessItem(ctx, *ctx.rules);
  else
    ApplyToTaobaoItem(ctx, *ctx.rules);
}

}  // namespace plexomar
