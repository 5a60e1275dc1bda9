#pragma once
// The item's description and, when the settings ask for it, its images stored locally.

#include "generate/item_context.h"

namespace plexomar {

void FetchDescription(ItemContext& ctx);

}  // namespace plexomar
