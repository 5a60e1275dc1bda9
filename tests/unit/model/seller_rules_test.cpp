/*
 * Checks how seller rules are read from key and value texts, which numbers are refused, and how
 * rules pass through the settings file. SellerRulesFromValues leaves a rule off without a word
 * when its value is unreadable, but adds a message to refused when a readable number is out of
 * range. The file tests carry the rules inside AppSettings through SaveAppSettings and
 * LoadAppSettings.
 */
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
  // In title_replace the first part has no "==" and the second has nothing before it, so neither
  // makes a pair. A title_cut of 0 counts as off.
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

// A number outside what a listing holds is refused at load: the rule is off
// and a message names its key; the bounds themselves are taken.
TEST(SellerRules, NumbersOutsideTheirRangeAreRefusedByKey) {
  struct Case {
    const char* key;
    const char* text;
    bool refused;
  };
  // Limits are tested from both sides where it matters: a stock of 999999 is taken and 1000000
  // refused, a price_add of -9999999.99 is taken and -10000000 refused. Zero is a legal fixed
  // stock but not a legal multiplier.
  const Case cases[] = {
      {"stock_fixed", "9223372036854775807", true},
      {"stock_fixed", "99999999999999999999999", true},  // past any integer type
      {"stock_cap", "1000000", true},
      {"stock_cap", "999999", false},
      {"filter_stock_min", "-3", true},
      {"stock_fixed", "0", false},
      {"price_add", "1000000000000", true},
      {"price_add", "-9999999.99", false},
      {"price_add", "-10000000", true},
      {"filter_price_max", "9999999.99", false},
      {"filter_price_min", "-1", true},
      {"price_multiply", "0", true},
      {"price_multiply", "1000", false},
      {"price_multiply", "1e300", true},
      {"price_floor", "1001", true},
      {"stock_cap", "1.5", false},  // unreadable as a count: off, as any unreadable value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.text);
    const SellerRules rules = SellerRulesFromValues({{c.key, c.text}});
    // ASSERT, because refused[0] is read below and would be out of bounds if no message had been
    // added.
    ASSERT_EQ(rules.refused.size(), c.refused ? 1u : 0u);
    if (c.refused) {
      EXPECT_NE(rules.refused[0].find(c.key), std::string::npos) << rules.refused[0];
      EXPECT_FALSE(rules.AnyOn());
    }
  }
}

TEST(SellerRules, StoredUnderRulesInGbkAndReadBack) {
  TempDir dir;
  const auto file = dir.path() / "options" / "options.ini";
  AppSettings settings;
  // The texts are untidy on purpose: in title_remove the blanks around an entry are trimmed and
  // the trailing "|" adds no empty entry.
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
      {"outer_id", "offer"},
  });
  ASSERT_EQ(SaveAppSettings(file, settings), SaveSettingsResult::Saved);

  const std::string bytes = ReadFileBytes(file);
  EXPECT_NE(bytes.find("[RULES]"), std::string::npos);
  // The value itself holds "=" signs, so a reader may split the line only at its first one.
  EXPECT_NE(bytes.find(Utf8ToGbk("title_replace=旧==新|包邮==")), std::string::npos);
  EXPECT_NE(bytes.find("price_round=.9"), std::string::npos);

  const SellerRules back = LoadAppSettings(file).rules;
  // Both sides are compared in their text form; the typed checks below catch a loss that would
  // look alike on both sides.
  EXPECT_EQ(SellerRulesValues(back), SellerRulesValues(settings.rules));
  EXPECT_TRUE(back.outerIdOffer);
  EXPECT_EQ(back.titleRemove, (std::vector<std::string>{"最", "第一"}));
  ASSERT_EQ(back.titleReplace.size(), 2u);
  // Nothing after "==" is a legal replacement: the word is replaced by an empty text.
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
