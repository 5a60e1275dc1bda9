#pragma once
// Maps the item's attributes onto the target marketplace's property and value ids.

#include "generate/item_context.h"

namespace plexomar {

void MatchItemProperties(ItemContext& ctx);

}  // namespace plexomar
