#pragma once
// The item's attribute sentence ("name:value;" pairs) read from the detail
// page: the text that the food-safety step and the property matching share.

#include <string>
#include <string_view>

#include "generate/item_context.h"
#include "pages/older_item_page.h"

namespace plexomar {

/// The attribute pairs of the page's attribute sentence, one pair per value:
/// "颜色:红色,蓝色，" gives "颜色:红色;颜色:蓝色;". "" when the page has none.
std::string BuildAttributeText(std::string_view pageText);
/// The same from the attribute sentence itself ("颜色:红色,蓝色，尺码:M").
std::string BuildAttributeTextFromSentence(std::string_view sentence);

/// The item's attribute sentence, as the page model holds it.
std::string ItemAttributeSentence(const ItemContext& ctx);

/// Pipeline entry (Taobao Assistant packages only): fills ctx.attributeText
/// from the page model. Runs after the SKU step and before CollectFoodSafety.
void BuildItemAttributeText(ItemContext& ctx);

}  // namespace plexomar
