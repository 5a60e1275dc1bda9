#pragma once
// The seller's rules (model/seller_rules.h) as pure functions of the values
// they change: prices, titles, stock, and the decision to skip an item.
// Tested offline; seller_rules_step.cpp applies them to an item.

#include <optional>
#include <string>
#include <string_view>

#include "model/seller_rules.h"

namespace plexomar {

/// A price text in yuan ("15", "15.9", "15.00") as whole fen; nothing when
/// the text is no price.
std::optional<long long> PriceFen(std::string_view text);
/// Fen as yuan with two decimals ("15.90").
std::string FenText(long long fen);
/// The highest price a listing holds, in fen (9,999,999.99 yuan).
inline constexpr long long kMaxPriceFen = 999999999;

/// The formula on one price: old × multiply + add, never below old × floor,
/// rounded up to the cent or to the chosen ending; two decimals. The text as
/// it was when the formula is off or the text is no price.
std::string ApplyPriceFormula(const SellerRules& rules, std::string_view price);

/// The listing site's title limit, in GBK bytes (30 Chinese characters).
inline constexpr std::size_t kTitleLimitBytes = 60;

/// At most limit bytes of the text's GBK form, cut before a character that
/// would not fit, trailing blanks trimmed.
std::string CutToGbkBytes(std::string_view text, std::size_t limit);

/// The title rules on a title as the user reads it:
/// words removed, replacements, prefix and suffix, blanks squeezed to single
/// spaces and trimmed, control characters removed, the cut. While the rules
/// apply the title is held to 10 × kTitleLimitBytes. The title as it was
/// when every title rule is off.
std::string ApplyTitleRules(const SellerRules& rules, std::string_view title);

/// The marketplace's own values of an item that the filters look at.
struct ItemFacts {
  std::optional<long long> lowestPriceFen;  // the lowest price the item is sold at
  std::optional<long long> totalStock;      // SKUs' stock summed, else the item's
  std::string title;
  std::optional<long long> highestPriceFen;  // the highest
};
/// The filter that skips the item ("价格低于 5" …), "" when it is kept; an
/// item whose prices the formula would take below 0.01 or above
/// 9,999,999.99 yuan is skipped too.
std::string SkipRule(const SellerRules& rules, const ItemFacts& facts);

/// The stock listed for one SKU (or an item without SKUs): fixed, else
/// capped; the text as it was when neither rule is on or it is no number.
std::string ApplyStockRule(const SellerRules& rules, std::string_view stock);

}  // namespace plexomar
