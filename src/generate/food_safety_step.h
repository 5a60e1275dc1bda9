#pragma once
// Takes the food-safety fields out of the attribute text.

#include "generate/item_context.h"

namespace plexomar {

void CollectFoodSafety(ItemContext& ctx);

}  // namespace plexomar
