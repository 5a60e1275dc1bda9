#pragma once
// Takes the food-safety fields out of the attribute text.

#include <optional>
#include <string>
#include <string_view>

#include "generate/item_context.h"
#include "web/text_utils.h"

namespace plexomar {

struct FoodSafety {
  std::string foodparame;     // "" for an item that is not food
  std::string attributeText;  // the attribute text without the food-safety pairs
};

/// Recognises a food item by its attributes, lays out its foodparame text and
/// removes the food-safety pairs from the attribute text.
FoodSafety ExtractFoodSafety(std::string_view attributeText);

/// A calendar date written as the page writes production dates: 2017-01-01,
/// 2017/1/1, 2017.01.01, 2017年1月1日 or 20170101, a time of day after it
/// ignored. Nothing for a text that is not a real date.
std::optional<DateTime> ParseDateText(std::string_view text);

/// Pipeline entry (Taobao Assistant packages only): ctx.attributeText in,
/// ctx.record.foodparame out, the food pairs taken out of ctx.attributeText.
void CollectFoodSafety(ItemContext& ctx);

}  // namespace plexomar
