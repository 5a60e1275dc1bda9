#pragma once
// Category resolution: the target marketplace's category id (and, for the Business Assistant package, the attribute ids).

#include "generate/item_context.h"

namespace plexomar {

void ResolveCategory(ItemContext& ctx);

/// A current-layout page's own attribute ids, looked up after the publish
/// page's for attributes it does not list, so such attributes keep their ids
/// instead of dropping out.
std::vector<FormAttribute> CurrentAttributeIds(const ItemPage& page);

}  // namespace plexomar
