/*
 * Checks the path from an item page's attribute sentence to the food fields of a record.
 * BuildAttributeText turns the sentence into name:value; pairs, and ExtractFoodSafety takes such
 * pairs, moves the food ones into one fixed-order string and returns the rest. ParseDateText is
 * checked by itself on the date spellings it accepts. Expected values are literals or built by
 * Layout, and the tests share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generate/attribute_text.h"
#include "generate/food_safety_step.h"

namespace plexomar {
namespace {

// Builds the expected food string with its fields in fixed order. The factory is written twice,
// again as supplier. datePart starts with the value of product_date_end and must also bring the
// three date fields after it.
std::string Layout(const std::string& contact, const std::string& factory, const std::string& mix,
                   const std::string& datePart) {
  return "contact:" + contact + ";design_code:;factory:" + factory +
         ";factory_site:;food_additive:;mix:" + mix +
         ";period:;plan_storage:;prd_license_no:;product_date_end:" + datePart +
         ";supplier:" + factory + ";";
}

TEST(FoodSafetyTest, LayoutsAndRemovedPairs) {
  // The closing semicolon is deliberate: Layout adds another before supplier, giving the ;;
  // expected when there is no period. Periods with unreadable dates get a single one.
  const std::string noPeriod = ";product_date_start:;stock_date_end:;stock_date_start:;";
  struct Case {
    const char* what;
    std::string attributes;
    std::string foodparame;
    std::string remaining;
  };
  // Stock dates count from the end of the period: start is one day later, end eight days later, so
  // 2020-02-28 gives 2020-02-29 and 2020-03-07. Pairs that were used leave the attributes, except
  // 水果种类 and a pair other than 生产日期 that supplied the end date. Layout has no licence parameter,
  // so that case patches the number in with ReplaceAll.
  const std::vector<Case> cases = {
      {"not food: nothing changes", "颜色:红色;生产日期:2017-01-01 至 2017-03-01;", "",
       "颜色:红色;生产日期:2017-01-01 至 2017-03-01;"},
      {"production period: both dates and the stock offsets",
       "配料表:面粉;生产日期:2017-01-01 至 2017-03-01;品牌:A;",
       Layout("", "", "面粉",
              "2017-03-01;product_date_start:2017-01-01;stock_date_end:2017-03-09;"
              "stock_date_start:2017-03-02"),
       "品牌:A;"},
      {"offsets cross a month and a leap day", "配料表:糖;生产日期:2020-02-01 至 2020-02-28;",
       Layout("", "", "糖",
              "2020-02-28;product_date_start:2020-02-01;stock_date_end:2020-03-07;"
              "stock_date_start:2020-02-29"),
       ""},
      {"no period: the fixed part and ';;' before supplier", "配料表:面粉;厂名:甲厂;",
       Layout("", "甲厂", "面粉", noPeriod), ""},
      {"split ingredients: only the first pair leaves", "配料表:面粉;配料表:糖;配料表:盐;",
       Layout("", "", "面粉", noPeriod), "配料表:糖;配料表:盐;"},
      {"the first ' 至 ' wins, even outside the date",
       "适用:春 至 2018-05-01;配料表:面粉;生产日期:2017-01-01 至 2017-03-01;",
       Layout("", "", "面粉",
              "2018-05-01;product_date_start:2017-01-01;stock_date_end:2018-05-09;"
              "stock_date_start:2018-05-02"),
       "适用:春 至 2018-05-01;"},
      {"fruit kind only marks food and stays", "水果种类:苹果;", Layout("", "", "", noPeriod),
       "水果种类:苹果;"},
      {"ASCII commas become full-width", "生产许可证编号:SC1;厂家联系方式:010,123;",
       ReplaceAll(Layout("010，123", "", "", noPeriod), ";prd_license_no:", ";prd_license_no:SC1"),
       ""},
      {"dates that are not dates give empty date fields", "配料表:面粉;生产日期:见包装 至 见包装;",
       Layout("", "", "面粉", ";product_date_start:;stock_date_end:;stock_date_start:"), ""},
      {"a period without 生产日期 has an empty start", "配料表:面粉;日期:x 至 2017-03-01;",
       Layout(
           "", "", "面粉",
           "2017-03-01;product_date_start:;stock_date_end:2017-03-09;stock_date_start:2017-03-02"),
       "日期:x 至 2017-03-01;"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    const FoodSafety food = ExtractFoodSafety(t.attributes);
    EXPECT_EQ(food.foodparame, t.foodparame);
    EXPECT_EQ(food.attributeText, t.remaining);
  }
}

TEST(FoodSafetyTest, ReadsDateTexts) {
  struct Case {
    const char* text;
    const char* formatted;  // "" = not a date
  };
  // One-digit months and days, a leading space and a trailing time are accepted. A day the month
  // lacks, a missing day, a third day digit or a two-digit year refuses the whole text.
  const std::vector<Case> cases = {
      {"2017-05-08", "2017-05-08"},
      {"2017/5/8", "2017-05-08"},
      {"2017.05.08", "2017-05-08"},
      {"2017年5月8日", "2017-05-08"},
      {"20170508", "2017-05-08"},
      {" 2017-05-08 10:00:00", "2017-05-08"},
      {"", ""},
      {"见包装", ""},
      {"2017-02-30", ""},
      {"2017-05", ""},
      {"2017-05-081", ""},
      {"17-05-08", ""},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.text);
    const auto date = ParseDateText(t.text);
    EXPECT_EQ(date ? FormatDateTime(*date, "yyyy-mm-dd", "") : std::string(), t.formatted);
  }
}

TEST(AttributeTextTest, BuildsOnePairPerValue) {
  struct Case {
    const char* what;
    std::string page;
    std::string text;
  };
  // Each ASCII comma in a value starts a new pair under the same name, while the full-width comma
  // separates attributes. A semicolon ends a pair in the result, so one inside a value has to
  // become full-width. Only the first colon divides name from value, and an empty value keeps its
  // pair.
  const std::vector<Case> cases = {
      {"values split at ',', names kept",
       "<p>详细页面。颜色:红色,蓝色，尺码:L，品牌:A&amp;B。我们还为</p>",
       "颜色:红色;颜色:蓝色;尺码:L;品牌:A&B;"},
      {"';' in a value becomes full-width", "详细页面。用途:a;b。我们还为", "用途:a；b;"},
      {"value with colons stays whole", "详细页面。型号:a:b:c。我们还为", "型号:a:b:c;"},
      {"no sentence", "<html>nothing</html>", ""},
      {"empty value", "详细页面。产地:。我们还为", "产地:;"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    EXPECT_EQ(BuildAttributeText(t.page), t.text);
  }
}

}  // namespace
}  // namespace plexomar
