/*
 * Turns the food attributes of an item's "name:value;" text into the single foodparame text and
 * takes those pairs out of the attribute text. CollectFoodSafety applies this to the item context
 * for the Taobao CSV format; ExtractFoodSafety does the work on plain strings. It first looks for
 * a food marker, then builds the fields from the untouched input, and only afterwards removes
 * pairs from its own copy. ParseDateText checks both ends of a production period, from which the
 * stock dates are calculated.
 */
#include "generate/food_safety_step.h"

#include <array>
#include <cctype>

namespace plexomar {

namespace {

// The attribute names that carry food-safety facts, in the order in which
// their pairs leave the attribute text.
constexpr std::array<std::string_view, 10> kFoodNames = {
    "厂家联系方式:", "产品标准号:", "厂名:",     "厂址:",           "食品添加剂:",
    "配料表:",       "保质期:",     "储藏方法:", "生产许可证编号:", "生产日期:"};

// One of these anywhere in the text is enough. "水果种类:" only marks food: it is not in kFoodNames,
// so its pair stays in the attribute text.
constexpr std::array<std::string_view, 4> kFoodMarkers = {
    "食品添加剂:", "配料表:", "水果种类:", "生产许可证编号:"};

bool IsFood(std::string_view text) {
  for (auto marker : kFoodMarkers)
    if (text.find(marker) != std::string_view::npos) return true;
  return false;
}

// Reads an unsigned decimal number of 1..maxDigits digits at pos.
std::optional<int> ReadNumber(std::string_view text, std::size_t& pos, std::size_t maxDigits) {
  // pos moves past the digits read, so the caller can tell their count from it. The limit, 8 at
  // most here, also keeps value within an int.
  std::size_t start = pos;
  int value = 0;
  while (pos < text.size() && pos - start < maxDigits &&
         std::isdigit(static_cast<unsigned char>(text[pos]))) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  if (pos == start) return std::nullopt;
  return value;
}

bool ReadSeparator(std::string_view text, std::size_t& pos, std::string_view wide) {
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '/' || text[pos] == '.')) {
    ++pos;
    return true;
  }
  // At the end of the text substr gives an empty view, which matches no wide separator.
  if (text.substr(pos, wide.size()) == wide) {
    pos += wide.size();
    return true;
  }
  return false;
}

// A missing date gives "", so its field stays in foodparame with no value.
std::string FormatDay(const std::optional<DateTime>& date, int addDays = 0) {
  if (!date) return {};
  return FormatDateTime(AddDays(*date, addDays), "yyyy-mm-dd", "");
}

}  // namespace

std::optional<DateTime> ParseDateText(std::string_view raw) {
  const std::string text = Trim(raw);
  std::string_view t = text;
  DateTime date;
  std::size_t pos = 0;
  // The digit count picks the form: eight is a compact date, four a year before a separator.
  // 20170101 splits into 2017, 1 and 1.
  auto year = ReadNumber(t, pos, 8);
  if (!year) return std::nullopt;
  if (pos == 8) {  // 20170101
    date.year = *year / 10000;
    date.month = *year / 100 % 100;
    date.day = *year % 100;
  } else {
    if (pos != 4) return std::nullopt;
    date.year = *year;
    if (!ReadSeparator(t, pos, "年")) return std::nullopt;
    auto month = ReadNumber(t, pos, 2);
    if (!month || !ReadSeparator(t, pos, "月")) return std::nullopt;
    auto day = ReadNumber(t, pos, 2);
    if (!day) return std::nullopt;
    date.month = *month;
    date.day = *day;
    // The closing "日" is optional and takes three bytes in UTF-8.
    if (t.substr(pos, 3) == "日") pos += 3;
  }
  // Whatever follows must be a time of day, not more digits of the date.
  if (pos < t.size() && t[pos] != ' ' && t[pos] != 'T') return std::nullopt;
  // Only digit counts were checked so far; 20171301 gets here with month 13.
  if (!IsValidDateTime(date)) return std::nullopt;
  return date;
}

FoodSafety ExtractFoodSafety(std::string_view attributeText) {
  FoodSafety out;
  out.attributeText = std::string(attributeText);
  if (!IsFood(attributeText)) return out;

  auto v = [&](std::string_view name) { return TextBetween(attributeText, name, ";"); };
  // Serves as both factory and supplier.
  const std::string factory = v("厂名:");

  // The first " 至 " of the text is taken as the production period, whichever
  // attribute it stands in.
  std::string datePart;
  const std::string range = TextBetween(attributeText, " 至 ", ";");
  if (!range.empty()) {
    const auto end = ParseDateText(range);
    const auto start = ParseDateText(TextBetween(attributeText, "生产日期:", " 至 "));
    // A period ending 2017-01-31 gives stock dates from 2017-02-01 to 2017-02-08.
    datePart = FormatDay(end) + ";product_date_start:" + FormatDay(start) +
               ";stock_date_end:" + FormatDay(end, 8) + ";stock_date_start:" + FormatDay(end, 1);
  } else {
    datePart = ";product_date_start:;stock_date_end:;stock_date_start:;";
  }

  std::string food;
  food += "contact:" + v("厂家联系方式:");
  food += ";design_code:" + v("产品标准号:");
  food += ";factory:" + factory;
  food += ";factory_site:" + v("厂址:");
  food += ";food_additive:" + v("食品添加剂:");
  food += ";mix:" + v("配料表:");
  food += ";period:" + v("保质期:");
  food += ";plan_storage:" + v("储藏方法:");
  food += ";prd_license_no:" + v("生产许可证编号:");
  // datePart begins with the value of this key and brings the other three date keys with it.
  food += ";product_date_end:" + datePart;
  food += ";supplier:" + factory + ";";
  // The column is written without quotes, so no ASCII comma may remain.
  out.foodparame = ReplaceAll(food, ",", "，");

  for (auto name : kFoodNames) {
    const std::string value = TextBetween(out.attributeText, name, ";");
    if (out.attributeText.find(name) == std::string::npos) continue;
    out.attributeText = ReplaceAll(out.attributeText, std::string(name) + value + ";", "");
  }
  return out;
}

void CollectFoodSafety(ItemContext& ctx) {
  if (ctx.format != PackageFormat::TaobaoCsv) return;
  FoodSafety food = ExtractFoodSafety(ctx.attributeText);
  ctx.record.foodparame = std::move(food.foodparame);
  ctx.attributeText = std::move(food.attributeText);
}

}  // namespace plexomar
