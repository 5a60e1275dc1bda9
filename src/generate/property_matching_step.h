#pragma once
// Maps the item's attributes onto the target marketplace's property and value ids.

#include "generate/item_context.h"

namespace plexomar {

/// Pipeline entry (Taobao Assistant packages only): loads the property list
/// of ctx.record.cid, matches ctx.attributeText against it and fills
/// cateProps, skuProps, picture, inputPids, inputValues, propAlias and
/// input_custom_cpv of ctx.record. Runs after CollectFoodSafety.
void MatchItemProperties(ItemContext& ctx);

}  // namespace plexomar
