#pragma once
// Category resolution: the target marketplace's category id (and, for the Business Assistant package, the attribute ids).

#include "generate/item_context.h"

namespace plexomar {

void ResolveCategory(ItemContext& ctx);

/// Lines appended to the publish page's text for a current-layout page: the
/// page's own attribute ids, found by the search for attributes the publish
/// page does not list, so such attributes keep their ids instead of dropping out.
std::string CurrentAttributeIds(const ItemPage& page);

}  // namespace plexomar
