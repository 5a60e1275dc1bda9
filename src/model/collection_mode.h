#pragma once
// The collection mode chosen on the navigation bar: nothing yet, one item, one
// category list of a shop, or a whole shop.

#include <optional>
#include <string>
#include <string_view>

namespace plexomar {

enum class CollectionMode { None, Item, List, Shop };

/// The mode's own text: "", "单品", "列表", "店铺".
std::string_view CollectionModeText(CollectionMode mode);
/// Parses the Chinese texts and the CLI's English names (item, list, shop).
std::optional<CollectionMode> ParseCollectionMode(std::string_view text);

}  // namespace plexomar
