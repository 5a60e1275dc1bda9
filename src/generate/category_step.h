#pragma once
// Category resolution: the target marketplace's category id (and, for the Business Assistant package, the attribute ids).

#include "generate/item_context.h"

namespace plexomar {

void ResolveCategory(ItemContext& ctx);

}  // namespace plexomar
