/*
 * Derives the price and the joined texts from an item's tiers and attributes. Nothing is cached,
 * so those lists must be filled before the calls.
 */
#include "pages/item_page.h"

#include <cstdlib>

namespace plexomar {
namespace {

double Number(std::string_view text) {
  // strtod needs a terminated string, which a view does not promise; text without a leading number
  // counts as 0.
  const std::string copy(text);
  return std::strtod(copy.c_str(), nullptr);
}

}  // namespace

std::string ItemPage::ItemPrice() const {
  const PagePriceTier* first = nullptr;
  for (const PagePriceTier& tier : tiers) {
    // Strict comparison keeps the earlier tier on a tie.
    if (!first || Number(tier.beginAmount) < Number(first->beginAmount)) first = &tier;
  }
  return first ? first->price : std::string();
}

std::string ItemPage::AttributeSentence() const {
  std::string text;
  for (const PageAttribute& a : attributes) {
    if (!text.empty()) text += "，";
    text += a.name;
    text += ':';
    text += a.value;
  }
  return text;
}

std::string ItemPage::PriceRangesText() const {
  std::string text;
  std::vector<std::string_view> seen;
  for (const PagePriceTier& tier : tiers) {
    bool repeated = false;
    for (std::string_view amount : seen) repeated = repeated || amount == tier.beginAmount;
    // The first price wins: tiers 1:5, 1:9, 10:4 give "1:5`10:4".
    if (repeated) continue;  // a SKU-priced item lists its lowest and highest price this way
    seen.push_back(tier.beginAmount);
    if (!text.empty()) text += '`';
    text += tier.beginAmount;
    text += ':';
    text += tier.price;
  }
  return text;
}

}  // namespace plexomar
