#include "model/seller_rules.h"

#include <gtest/gtest.h>

#include "model/settings_store.h"
#include "support/test_support.h"
#include "web/encoding.h"

namespace plexomar {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

TEST(SellerRules, EmptyMissingOrUnreadableKeysAreOff) {
  const SellerRules rules = SellerRulesFromValues({
      {"price_multiply", "abc"},   // no number
      {"price_add", ""},           // empty
      {"price_round", "5"},        // no known ending
      {"filter_stock_min", "-3"},  // a count is never negative
      {"title_replace", "无等号|==新"},
      {"title_cut", "0"},
      {"stock_cap", "1.5"},
  });
  EXPECT_FALSE(rules.AnyOn());
  EXPECT_TRUE(DescribeSellerRules(rules).empty());
}

TEST(SellerRules, StoredUnderRulesInGbkAndReadBack) {
  TempDir dir;
  const auto file = dir.path() / "options" / "options.ini";
  AppSettings settings;
  settings.rules = SellerRulesFromValues({
      {"price_multiply", "1.5"},
      {"price_add", "2"},
      {"price_round", ".9"},
      {"title_remove", "最| 第一 |"},
      {"title_replace", "旧==新|包邮=="},
      {"title_prefix", "【现货】"},
      {"title_cut", "1"},
      {"filter_price_min", "5"},
      {"filter_words", "仿"},
      {"skip_zero_stock_skus", "1"},
      {"stock_cap", "99"},
  });
  ASSERT_EQ(SaveAppSettings(file, settings), SaveSettingsResult::Saved);

  const std::string bytes = ReadFileBytes(file);
  EXPECT_NE(bytes.find("[RULES]"), std::string::npos);
  EXPECT_NE(bytes.find(Utf8ToGbk("title_replace=旧==新|包邮==")), std::string::npos);
  EXPECT_NE(bytes.find("price_round=.9"), std::string::npos);

  const SellerRules back = LoadAppSettings(file).rules;
  EXPECT_EQ(SellerRulesValues(back), SellerRulesValues(settings.rules));
  EXPECT_EQ(back.titleRemove, (std::vector<std::string>{"最", "第一"}));
  ASSERT_EQ(back.titleReplace.size(), 2u);
  EXPECT_EQ(back.titleReplace[1], (std::pair<std::string, std::string>{"包邮", ""}));
  EXPECT_EQ(*back.priceMultiply, 1.5);
  EXPECT_EQ(back.priceRound, PriceRounding::EndNine);
  EXPECT_EQ(*back.stockCap, 99);
  EXPECT_FALSE(back.filterPriceMax.has_value());
}

TEST(SellerRules, FileWithoutRulesLoadsAllOff) {
  TempDir dir;
  const auto file = dir.path() / "options.ini";
  WriteFileBytes(file, "[SAVE]\r\ntype=4\r\n");
  EXPECT_FALSE(LoadAppSettings(file).rules.AnyOn());
}

}  // namespace
}  // namespace plexomar
