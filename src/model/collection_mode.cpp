/*
 * Converts a collection mode to its text and back. The empty text stands for None in both
 * directions, so what the first function returns parses to the same mode.
 */
#include "model/collection_mode.h"

namespace plexomar {

std::string_view CollectionModeText(CollectionMode mode) {
  switch (mode) {
    case CollectionMode::Item: return "单品";
    case CollectionMode::List: return "列表";
    case CollectionMode::Shop: return "店铺";
    case CollectionMode::None: break;
  }
  return "";
}

std::optional<CollectionMode> ParseCollectionMode(std::string_view text) {
  if (text == "单品" || text == "item") return CollectionMode::Item;
  if (text == "列表" || text == "list") return CollectionMode::List;
  if (text == "店铺" || text == "shop") return CollectionMode::Shop;
  if (text.empty()) return CollectionMode::None;
  // Unknown text differs from None; matching is exact, so "Item" ends here.
  return std::nullopt;
}

}  // namespace plexomar
