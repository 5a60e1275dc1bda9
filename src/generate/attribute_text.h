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
/// The same from the attribute sentence itself ("颜色:红色,蓝色，尺码:M").
std::string BuildAttributeTextFromSentence(std::string_view sentence);

/// The attribute list of the page's summary sentence ("" when it has none).
std::string PageAttributeSentence(std::string_view pageText);
/// The item's attribute sentence: the page's summary sentence, else the
/// current-layout attributes written the same way.
std::string ItemAttributeSentence(const ItemContext& ctx);

/// Pipeline entry (Taobao Assistant packages only): fills ctx.attributeText
/// from ctx.pageText. Runs after the SKU step and before CollectFoodSafety.
void BuildItemAttributeText(ItemContext& ctx);

}  // namespace plexomar
