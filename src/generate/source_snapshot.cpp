/*
 * Walks the SKUs backwards for the last price of their own, else takes the reference price, and
 * writes non-empty rule values as lines.
 */
#include "generate/source_snapshot.h"

namespace plexomar {

std::string SourceItemPrice(const ItemPage& page) {
  for (auto it = page.skus.rbegin(); it != page.skus.rend(); ++it)
    if (!it->price.empty()) return it->price;
  return page.referencePrice;
}

std::string RulesInForceText(const SellerRules& rules) {
  std::string text;
  for (const auto& [key, value] : SellerRulesValues(rules))
    if (!value.empty()) text += key + "=" + value + "\n";
  return text;
}

}  // namespace plexomar
