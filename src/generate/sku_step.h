#pragma once
// Price ranges, stock-keeping units and the sales-attribute pictures.

#include "generate/item_context.h"

namespace plexomar {

void ReadPricesAndSkus(ItemContext& ctx);

}  // namespace plexomar
