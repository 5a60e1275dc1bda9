#pragma once
// The item's attribute sentence ("name:value;" pairs) read from the detail
// page: the text that the food-safety step and the property matching share.

#include <string>
#include <string_view>

#include "generate/item_context.h"

namespace plexomar {

/// The attribute pairs of the page's attribute sentence, one pair per value:
/// "颜色:红色,蓝色，" gives "颜色:红色;颜色:蓝色;". "" when the page has none.
std::string BuildAttributeText(std::string_view pageText);

/// Pipeline entry (Taobao Assistant packages only): fills ctx.attributeText
/// from ctx.pageText. Runs after the SKU step and before CollectFoodSafety.
void BuildItemAttributeText(ItemContext& ctx);

}  // namespace plexomar
