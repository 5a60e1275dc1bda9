// The seller's rules as a user sets them: written into options.ini, applied
// by plexomar-cli generate against the demo shop of the fake marketplace, in
// both package formats: prices through the formula (item price, every SKU,
// every tier), titles through the title rules, filtered items skipped and
// left in the list, and the package check still finds nothing wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "fakesite/demo_shop.h"
#include "fakesite/fake_site.h"
#include "support/cli_package.h"
#include "support/test_support.h"
#include "web/encoding.h"

namespace plexomar {
namespace {

namespace fs = std::filesystem;

using test::Records;
using test::RunCli;

class SellerRulesCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakesite::AddDemoShop(site_);
    ASSERT_TRUE(site_.Start());
    fs::create_directories(home_.path() / "options");
    test::WriteFileBytes(home_.path() / "options" / "install.ini",
                         fakesite::DemoInstallIni(site_.BaseUrl()));
    test::WriteFileBytes(home_.path() / "options" / "options.ini",
                         Utf8ToGbk("[RULES]\r\n"
                                   "price_multiply=1.5\r\n"
                                   "price_round=.9\r\n"
                                   "title_prefix=【现货】\r\n"
                                   "title_replace=纯棉==全棉\r\n"
                                   "title_cut=1\r\n"
                                   "filter_price_min=16\r\n"
                                   "filter_words=夏威夷\r\n"
                                   "stock_cap=150\r\n"
                                   "outer_id=offer\r\n"));
  }
  void TearDown() override { site_.Stop(); }

  // Demo items 1, 2, 3 and 5 (15.00 the lowest price of 3; 5 a 夏威夷果).
  fs::path WriteList(const std::string& name) {
    std::string rows;
    for (const char* id : {"610000000001", "610000000002", "610000000003", "610000000005"})
      rows += std::string("x||") + id + "||||" + site_.BaseUrl() + "/offer/" + id + ".html\r\n";
    const fs::path list = home_.path() / name;
    test::WriteFileBytes(list, rows);
    return list;
  }
  std::string Generate(const char* format, const fs::path& package) {
    const fs::path list = WriteList(std::string("items") + format + ".txt");
    const fs::path log = home_.path() / (std::string("run") + format + ".log");
    EXPECT_EQ(RunCli({"generate", "--home", home_.str(), "--list", list.string(), "--format",
                      format, "--out", package.string()},
                     log),
              0)
        << test::ReadFileBytes(log);
    // The skipped items stay in the list, the written ones leave it.
    const std::string left = test::ReadFileBytes(list);
    EXPECT_EQ(left.find("610000000001"), std::string::npos);
    EXPECT_NE(left.find("610000000003"), std::string::npos);
    EXPECT_NE(left.find("610000000005"), std::string::npos);
    const fs::path checkLog = home_.path() / "check.log";
    EXPECT_EQ(RunCli({"check", package.string()}, checkLog), 0);
    EXPECT_NE(test::ReadFileBytes(checkLog).find("2 records, 0 errors"), std::string::npos)
        << test::ReadFileBytes(checkLog);
    return test::ReadFileBytes(log);
  }
  // priceLine: the item price of the first item as the package lists it, before and after.
  static void ExpectRunLines(const std::string& log, const std::string& priceLine) {
    EXPECT_NE(log.find("第：1/4 个宝贝 价格规则：" + priceLine + "\n"), std::string::npos) << log;
    // The command line prints each progress line with a plain line end.
    for (const char* line : {"  规则：价格 = 1688价 × 1.5，向上取到 .90 结尾，不低于 1688价 × 1\n",
                             "  规则：跳过 1688价低于 16 的宝贝\n", "个宝贝 已跳过：价格低于 16\n",
                             "个宝贝 已跳过：标题含有“夏威夷”\n", "  跳过 2 个\n",
                             "total 4, written 2, failed 0\n跳过 2 个\n"})
      EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }

  test::TempDir home_;
  fakesite::FakeSite site_;
};

TEST_F(SellerRulesCliTest, TaobaoPackageTakesPricesTitlesAndSkips) {
  const fs::path package = home_.path() / "out" / "rules.csv";
  ExpectRunLines(Generate("5", package), "35.00 → 52.90");
  const auto records = Records(package, true);
  ASSERT_EQ(records.size(), 2u);
  const auto& shirt = records.at("610000000001");
  EXPECT_EQ(shirt[0], "【现货】全棉圆领短袖T恤 1号");
  EXPECT_EQ(shirt[7], "52.90");  // 35.00 × 1.5 = 52.50, up to .90
  // Every SKU through the same formula, its stock capped, the quantity their sum.
  EXPECT_EQ(shirt[30].rfind("52.90:150::20509:", 0), 0u) << shirt[30];
  EXPECT_NE(shirt[30].find(";43.90:100::"), std::string::npos) << shirt[30];
  EXPECT_EQ(shirt[30].find(":210::"), std::string::npos) << shirt[30];
  EXPECT_EQ(shirt[9], "1650");
  EXPECT_EQ(shirt[33], "610000000001");  // the merchant code names the source
  const auto& dates = records.at("610000000002");
  EXPECT_EQ(dates[0], "【现货】新疆若羌红枣 2号");
  EXPECT_EQ(dates[7], "33.90");  // its last SKU's 22.00
}

// Rules a hostile or careless options.ini holds: a number out of range is
// refused before anything is fetched (exit 10, the key named, the list as it
// was); title rules that lengthen without end or bring in a NUL give a
// bounded title the package still frames.
TEST_F(SellerRulesCliTest, AbsurdRulesAreRefusedOrBounded) {
  const fs::path options = home_.path() / "options" / "options.ini";
  for (const char* rule :
       {"stock_fixed=9223372036854775807", "price_add=1000000000000", "price_multiply=0"}) {
    SCOPED_TRACE(rule);
    test::WriteFileBytes(options, std::string("[RULES]\r\n") + rule + "\r\n");
    const fs::path list = WriteList("refused.txt");
    const std::string rows = test::ReadFileBytes(list);
    const fs::path log = home_.path() / "refused.log";
    site_.ClearRequests();
    EXPECT_EQ(RunCli({"generate", "--home", home_.str(), "--list", list.string(), "--out",
                      (home_.path() / "out" / "refused.csv").string()},
                     log),
              10);
    const std::string key = std::string(rule).substr(0, std::string(rule).find('='));
    EXPECT_NE(test::ReadFileBytes(log).find(key), std::string::npos) << test::ReadFileBytes(log);
    EXPECT_EQ(site_.RequestCount(), 0u);
    EXPECT_EQ(test::ReadFileBytes(list), rows);
  }
  std::string replace;
  for (int i = 0; i < 25; ++i) replace += "号==号号|";
  test::WriteFileBytes(options,
                       Utf8ToGbk("[RULES]\r\ntitle_replace=" + replace + "\r\ntitle_prefix=新") +
                           std::string("\0\x01\r\n", 4));
  const fs::path package = home_.path() / "out" / "long.csv";
  const fs::path list = WriteList("long.txt");
  const fs::path log = home_.path() / "long.log";
  ASSERT_EQ(RunCli({"generate", "--home", home_.str(), "--list", list.string(), "--format", "4",
                    "--out", package.string()},
                   log),
            0)
      << test::ReadFileBytes(log);
  // The package frames; the listing site's title limit is all check finds.
  const fs::path checkLog = home_.path() / "check.log";
  RunCli({"check", package.string()}, checkLog);
  std::istringstream checked(test::ReadFileBytes(checkLog));
  for (std::string line; std::getline(checked, line);)
    if (line.rfind("error:", 0) == 0) {
      EXPECT_NE(line.find("GBK bytes, more than 60"), std::string::npos) << line;
    }
  for (const auto& [title, fields] : Records(package, false)) {
    EXPECT_LE(Utf8ToGbk(title).size(), 600u);
    EXPECT_EQ(title.rfind("新", 0), 0u) << title;
  }
}

TEST_F(SellerRulesCliTest, BusinessAssistantPackageTakesEveryTier) {
  const fs::path package = home_.path() / "out" / "rules4.csv";
  ExpectRunLines(Generate("4", package), "29.00 → 43.90");  // its first tier
  const auto records = Records(package, false);
  ASSERT_EQ(records.size(), 2u);
  const auto& shirt = records.at("【现货】全棉圆领短袖T恤 1号");
  EXPECT_EQ(shirt[16], "2:43.90`50:39.90`200:34.90");  // 29.00, 26.10, 23.20 before
  EXPECT_NE(shirt[9].find("\"4341\":\"2,,43.90;50,,39.90;200,,34.90\""), std::string::npos)
      << shirt[9];
  EXPECT_NE(shirt[9].find("\"8021\":\"43.90\""), std::string::npos) << shirt[9];
  EXPECT_NE(shirt[11].find("\"price\":\"51.90\""), std::string::npos) << shirt[11];
  EXPECT_NE(shirt[11].find("\"discountPrice\":\"43.90\""), std::string::npos) << shirt[11];
  EXPECT_EQ(shirt[11].find("\"amountOnSale\":210"), std::string::npos) << shirt[11];
  EXPECT_EQ(shirt[14], "1650");
  EXPECT_TRUE(records.count("【现货】新疆若羌红枣 2号"));
}

}  // namespace
}  // namespace plexomar
