#pragma once
// One item from page to record: the steps in the order the package formats
// need them, with a look at the run's state between every two steps so that
// Pause holds and Stop leaves the item at the next step boundary.

#include "generate/item_context.h"

namespace plexomar {

/// Runs every step for the item in ctx and appends its record when it has a title.
void RunItemPipeline(ItemContext& ctx);

}  // namespace plexomar
