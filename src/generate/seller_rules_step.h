#pragma once
// The seller's rules applied to one item, once its prices, SKUs and stock are
// read and before anything is matched, fetched for the description or
// written: the filters may skip the item, then the title, price and stock
// rules change its values. Every rule that changes something says so in the
// log. With every rule off the item is left exactly as it was.

#include <string>
#include <string_view>

#include "generate/item_context.h"

namespace plexomar {

/// The step (both package formats); ctx.rules null or all off: nothing happens.
void ApplySellerRules(ItemContext& ctx);

/// The Business Assistant package's SKU array with the
/// formula on every SKU's price and discount price, the stock rule on its
/// stock, and SKUs without stock left out when the rules say so; removed
/// counts them. The text as it was when nothing changes.
std::string ApplyRulesToSkuArray(const SellerRules& rules, std::string_view skuArray, int& removed);

/// The price ranges ("quantity:price" joined by '`') with the formula on every tier.
std::string ApplyRulesToPriceRanges(const SellerRules& rules, std::string_view ranges);

}  // namespace plexomar
