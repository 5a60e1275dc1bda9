#pragma once
// The item's main images: downloaded into the image folder and listed in the picture field.

#include "generate/item_context.h"

namespace plexomar {

void StoreMainImages(ItemContext& ctx);

}  // namespace plexomar
