#include "generate/seller_rules_apply.h"

#include <gtest/gtest.h>

#include "generate/seller_rules_step.h"
#include "web/encoding.h"

namespace plexomar {
namespace {

SellerRules Rules(std::vector<std::pair<std::string, std::string>> values) {
  return SellerRulesFromValues(values);
}

TEST(PriceFormula, EndingsFloorsAndDecimals) {
  struct Case {
    const char* multiply;
    const char* add;
    const char* round;
    const char* floor;
    const char* price;
    const char* expected;
  };
  const Case cases[] = {
      {"1.5", "", ".9", "", "10.00", "15.90"},  // the settings page's example
      {"", "", ".9", "", "51.5", "51.90"},      // ending above the price
      {"", "", ".9", "", "51.90", "51.90"},     // already on the ending: stays
      {"", "", ".9", "", "51.95", "52.90"},     // past the ending: the next one
      {"", "", ".99", "", "51.5", "51.99"},
      {"", "", "9", "", "51.5", "59.00"},
      {"", "", "9", "", "59.00", "59.00"},
      {"", "", "9", "", "59.01", "69.00"},
      {"", "", "1", "", "51.01", "52.00"},
      {"", "", "0.1", "", "51.01", "51.10"},
      {"1.1", "", "", "", "10.00", "11.00"},  // 10 × 1.1 is a hair above 11 in binary
      {"1.3", "0.5", "", "", "7", "9.60"},    // whole yuan in: two decimals out
      {"0.8", "", "", "", "10.00", "10.00"},  // the default floor: never below 1688
      {"0.8", "", "", "0.9", "10.00", "9.00"},
      {"0.8", "", ".9", "0.9", "10.00", "9.90"},  // the floor, then its ending
      {"1", "-20", "", "0", "10.00", "0.00"},     // never below nothing
      {"2", "", "", "", "9.505", "19.02"},        // a third decimal rounds up
  };
  for (const Case& c : cases) {
    const SellerRules rules = Rules({{"price_multiply", c.multiply},
                                     {"price_add", c.add},
                                     {"price_round", c.round},
                                     {"price_floor", c.floor}});
    EXPECT_EQ(ApplyPriceFormula(rules, c.price), c.expected)
        << c.multiply << " " << c.add << " " << c.round << " " << c.floor << " " << c.price;
  }
}

TEST(PriceFormula, OffOrNoPriceLeavesTheTextAlone) {
  EXPECT_EQ(ApplyPriceFormula(SellerRules{}, "9.5"), "9.5");
  const SellerRules rules = Rules({{"price_multiply", "2"}});
  for (const char* text : {"", "面议", "1.2.3", "-5", " ", "99999999999999999999"})
    EXPECT_EQ(ApplyPriceFormula(rules, text), text);
  EXPECT_EQ(ApplyPriceFormula(Rules({{"price_multiply", "1e300"}}), "10.00"), "10.00");
}

TEST(PriceFormula, EveryTierOfThePriceRanges) {
  const SellerRules rules = Rules({{"price_multiply", "2"}, {"price_round", ".9"}});
  EXPECT_EQ(ApplyRulesToPriceRanges(rules, "2:15.00`10:14.00`100:13.5"),
            "2:30.90`10:28.90`100:27.90");
  // The single-price fallback without data stays as it was.
  EXPECT_EQ(ApplyRulesToPriceRanges(rules, ":"), ":");
}

TEST(TitleCut, SixtyGbkBytesAtACharacterBoundary) {
  std::string hanzi;
  for (int i = 0; i < 31; ++i) hanzi += "字";
  struct Case {
    std::string title;
    std::string expected;
  };
  const Case cases[] = {
      {hanzi, hanzi.substr(0, 30 * 3)},              // 31 characters: 30 stay
      {"A" + hanzi, "A" + hanzi.substr(0, 29 * 3)},  // 59 bytes: the 30th would split
      {std::string(61, 'x'), std::string(60, 'x')},
      {hanzi.substr(0, 29 * 3) + " 字字", hanzi.substr(0, 29 * 3)},  // cut after a blank: trimmed
      {"短标题", "短标题"},
  };
  for (const Case& c : cases) {
    const std::string cut = CutToGbkBytes(c.title, kTitleLimitBytes);
    EXPECT_EQ(cut, c.expected) << c.title;
    EXPECT_LE(Utf8ToGbk(cut).size(), kTitleLimitBytes);
  }
}

TEST(TitleRules, InOrderAndCutAfterLengtheningReplacements) {
  const SellerRules rules = Rules({{"title_remove", "最|第一"},
                                   {"title_replace", "T恤==短袖T恤 男女同款 夏季|  ==-"},
                                   {"title_prefix", "【现货】 "},
                                   {"title_suffix", "  包邮"},
                                   {"title_cut", "1"}});
  // Removal before replacement: "最" goes before the replacement could add one.
  EXPECT_EQ(ApplyTitleRules(rules, "最新款第一 纯棉\u3000T恤"),
            "【现货】 新款 纯棉 短袖T恤 男女同款 夏季 包邮");
  std::string longTitle;
  for (int i = 0; i < 8; ++i) longTitle += "纯棉T恤";
  const std::string result = ApplyTitleRules(rules, longTitle);
  EXPECT_LE(Utf8ToGbk(result).size(), kTitleLimitBytes);
  EXPECT_EQ(result.rfind("【现货】", 0), 0u);
  EXPECT_NE(result.back(), ' ');
  // Every title rule off: the title as it came, blanks and all.
  EXPECT_EQ(ApplyTitleRules(SellerRules{}, " a  b "), " a  b ");
}

// Rules that lengthen the title again and again, or bring a control
// character in, still give a bounded title a package can frame.
TEST(TitleRules, BoundedWhileApplyingAndWithoutControlCharacters) {
  std::string replace;
  for (int i = 0; i < 1100; ++i) replace += "卫==卫卫|";
  const std::string nul("\0", 1);
  for (const char* cut : {"", "1"}) {
    SCOPED_TRACE(*cut ? "cut" : "no cut");
    const SellerRules rules = Rules({{"title_replace", replace},
                                     {"title_prefix", "新" + nul + "\x01"},
                                     {"title_suffix", "\x7F款"},
                                     {"title_cut", cut}});
    const std::string title = ApplyTitleRules(rules, "卫衣");
    EXPECT_LE(Utf8ToGbk(title).size(), *cut ? kTitleLimitBytes : 10 * kTitleLimitBytes);
    EXPECT_EQ(title.rfind("新卫卫", 0), 0u) << title;
    EXPECT_EQ(title.find_first_of(nul + "\x01\x7F"), std::string::npos);
  }
  EXPECT_EQ(ApplyTitleRules(Rules({{"title_suffix", "\x1F款"}}),
                            "a\x02"
                            "b"),
            "ab款");
}

// The formula's results must stay prices a listing holds: an item the
// formula would take below 0.01 or above 9,999,999.99 is skipped, its row kept.
TEST(Filters, FormulaOutsideListablePricesSkipsTheItem) {
  const std::string outside = "价格规则算出的价格超出 0.01 到 9999999.99";
  struct Case {
    std::vector<std::pair<std::string, std::string>> rules;
    std::optional<long long> lowest, highest;
    std::string expected;
  };
  const Case cases[] = {
      {{{"price_multiply", "2"}}, 100, 499999999, ""},
      {{{"price_multiply", "2"}}, 100, 500000000, outside},
      {{{"price_multiply", "1000"}, {"price_add", "9999989.99"}}, 1, 1, ""},  // 9,999,999.99
      {{{"price_add", "-50"}, {"price_floor", "0"}}, 1000, 9000, outside},    // 0.00
      {{{"price_add", "-50"}, {"price_floor", "0"}}, 5001, 9000, ""},
      {{{"price_multiply", "1000"}}, 100000000000000LL, 100000000000000LL, outside},
      {{}, 1, 100000000000000LL, ""},  // no formula: the marketplace's own prices
  };
  for (const Case& c : cases)
    EXPECT_EQ(SkipRule(Rules(c.rules), {c.lowest, std::nullopt, "t", c.highest}), c.expected)
        << c.rules.size() << " " << *c.highest;
}

TEST(Filters, SkipRuleOnTheMarketplaceValues) {
  const SellerRules rules = Rules({{"filter_price_min", "5"},
                                   {"filter_price_max", "100"},
                                   {"filter_stock_min", "10"},
                                   {"filter_words", "仿|REPLICA"}});
  struct Case {
    std::optional<long long> fen;
    std::optional<long long> stock;
    const char* title;
    const char* expected;
  };
  const Case cases[] = {
      {500, 10, "好货", ""},  // both bounds are inside
      {10000, 10, "好货", ""},
      {499, 10, "好货", "价格低于 5"},
      {10001, 10, "好货", "价格高于 100"},
      {1000, 9, "好货", "库存少于 10"},
      {1000, 100, "高仿手表", "标题含有“仿”"},
      {1000, 100, "a replica", "标题含有“REPLICA”"},  // ASCII case does not count
      {std::nullopt, std::nullopt, "好货", ""},       // no figures: no figure filter
  };
  for (const Case& c : cases)
    EXPECT_EQ(SkipRule(rules, {c.fen, c.stock, c.title, c.fen}), c.expected) << c.title;
}

TEST(StockRules, CapAndFixed) {
  EXPECT_EQ(ApplyStockRule(Rules({{"stock_cap", "50"}}), "120"), "50");
  EXPECT_EQ(ApplyStockRule(Rules({{"stock_cap", "50"}}), "20"), "20");
  EXPECT_EQ(ApplyStockRule(Rules({{"stock_fixed", "8"}, {"stock_cap", "5"}}), "120"), "8");
  EXPECT_EQ(ApplyStockRule(Rules({{"stock_cap", "50"}}), ""), "");
  EXPECT_EQ(ApplyStockRule(SellerRules{}, "120"), "120");
}

TEST(SkuArray, PricesAndStockOfEachSkuNotOfItsStorageDetails) {
  // Storage details nested in each SKU.
  const std::string array =
      R"([{"specAttributes":{"1":"红"},"skuStorageInfos":[{"amountOnSale":900}],)"
      R"("price":"15.00","discountPrice":"10.00","amountOnSale":100,"retailPrice":"16.00"},)"
      R"({"specAttributes":{"1":"蓝"},"price":"12","amountOnSale":0}])";
  int removed = 0;
  const SellerRules rules = Rules({{"price_multiply", "1.5"},
                                   {"price_round", ".9"},
                                   {"stock_cap", "60"},
                                   {"skip_zero_stock_skus", "1"}});
  EXPECT_EQ(ApplyRulesToSkuArray(rules, array, removed),
            R"([{"specAttributes":{"1":"红"},"skuStorageInfos":[{"amountOnSale":900}],)"
            R"("price":"22.90","discountPrice":"15.90","amountOnSale":60,"retailPrice":"16.00"}])");
  EXPECT_EQ(removed, 1);
  // Nothing to change, or no SKU map at all: the text as it was.
  EXPECT_EQ(ApplyRulesToSkuArray(SellerRules{}, array, removed), array);
  EXPECT_EQ(ApplyRulesToSkuArray(rules, "[}]", removed), "[}]");
}

}  // namespace
}  // namespace plexomar
