// Watching the source through the real command line: a run remembers what
// it wrote; the demo shop then changes items (price, stock, SKUs, title, one
// answering 404 and one the take-down page); plexomar-cli watch reports
// exactly those changes with their old and new values and writes an update
// package of the changed items still on sale at their new prices, which the
// package check passes. A second check without changes reports nothing and
// writes nothing; a dry run leaves the snapshots as they were.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "fakesite/demo_shop.h"
#include "fakesite/fake_site.h"
#include "support/cli_package.h"
#include "support/test_support.h"
#include "web/encoding.h"

namespace plexomar {
namespace {

namespace fs = std::filesystem;
using test::RunCli;

constexpr const char* kItems[] = {"610000000001", "610000000002", "610000000003", "610000000004",
                                  "620000000001", "620000000002", "620000000003", "620000000004"};

using ReportRow = std::vector<std::string>;  // offer id, title, kind, old, new, address

class WatchCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakesite::AddDemoShop(site_);
    ASSERT_TRUE(site_.Start());
    fs::create_directories(home_.path() / "options");
    test::WriteFileBytes(home_.path() / "options" / "install.ini",
                         fakesite::DemoInstallIni(site_.BaseUrl()));
    test::WriteFileBytes(home_.path() / "options" / "options.ini", "[RULES]\r\nprice_add=1\r\n");
    // Default paths lie on the desktop: this test's own.
    oldHome_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home_.str().c_str(), 1);
  }
  void TearDown() override {
    setenv("HOME", oldHome_.c_str(), 1);
    site_.Stop();
  }

  int Cli(std::vector<std::string> args, const std::string& logName) {
    args.insert(args.begin() + 1, {"--home", home_.str()});
    const int code = RunCli(args, home_.path() / logName);
    log_ = test::ReadFileBytes(home_.path() / logName);
    return code;
  }
  void Change(const std::string& query) {
    httplib::Client client(site_.BaseUrl());
    const auto answer = client.Get("/_fake/offer/" + query);
    ASSERT_TRUE(answer && answer->status == 200) << query;
  }
  std::vector<ReportRow> Report(const fs::path& file) {
    std::string text = test::ReadFileBytes(file);
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u) << "no byte-order mark";
    std::vector<ReportRow> rows;
    std::size_t start = text.find("\r\n") + 2;  // after the header
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      rows.push_back(test::Fields(text.substr(start, end - start), ','));
    return rows;
  }

  test::TempDir home_;
  fakesite::FakeSite site_;
  std::string oldHome_;
  std::string log_;
};

TEST_F(WatchCliTest, ReportsExactlyWhatChangedAndPackagesTheItemsOnSale) {
  std::string rows;
  for (const char* id : kItems)
    rows += std::string("x||") + id + "||||" + site_.BaseUrl() + "/offer/" + id + ".html\r\n";
  test::WriteFileBytes(home_.path() / "items.txt", rows);
  ASSERT_EQ(Cli({"generate", "--list", (home_.path() / "items.txt").string(), "--out",
                 (home_.path() / "out" / "first.csv").string()},
                "generate.log"),
            0)
      << log_;

  Change("610000000001?price=40");
  Change("610000000002?stock=0");
  Change("610000000003?gone=404");
  Change("620000000001?gone=status");  // the page still reads; its data says the offer is gone
  Change("620000000004?gone=page");
  Change("620000000002?drop_values=1&add_value=%E7%89%B9%E7%BA%A7");  // 特级
  Change("620000000003?title=%E6%96%B0%E6%A0%87%E9%A2%98");           // 新标题
  const fs::path report = home_.path() / "report.csv";
  const fs::path update = home_.path() / "out" / "update.csv";
  ASSERT_EQ(Cli({"watch", "--report", report.string(), "--package", update.string()}, "watch.log"),
            0)
      << log_;

  std::set<std::string> changed;
  std::multimap<std::string, ReportRow> byKind;
  for (const ReportRow& row : Report(report)) {
    ASSERT_EQ(row.size(), 6u);
    changed.insert(row[0]);
    EXPECT_EQ(row[5], site_.BaseUrl() + "/offer/" + row[0] + ".html");
    byKind.emplace(row[2], row);
  }
  EXPECT_EQ(changed,
            (std::set<std::string>{"610000000001", "610000000002", "610000000003", "620000000001",
                                   "620000000002", "620000000003", "620000000004"}));
  const auto price = byKind.find("价格");
  ASSERT_NE(price, byKind.end());
  EXPECT_EQ(price->second[0], "610000000001");
  // The 1688 price and the listing price the seller's rule (+1) makes of it.
  EXPECT_EQ(price->second[3], "35.00（售价 36.00）");
  EXPECT_EQ(price->second[4], "46.00（售价 47.00）");
  const auto soldOut = byKind.find("售罄");
  ASSERT_NE(soldOut, byKind.end());
  EXPECT_EQ(soldOut->second[0], "610000000002");
  EXPECT_EQ(soldOut->second[4], "0");
  std::set<std::string> gone;
  for (auto [it, end] = byKind.equal_range("下架"); it != end; ++it) gone.insert(it->second[0]);
  EXPECT_EQ(gone, (std::set<std::string>{"610000000003", "620000000001", "620000000004"}));
  EXPECT_EQ(byKind.count("SKU删除"), 1u);
  EXPECT_EQ(byKind.find("SKU增加")->second[4], "特级");
  EXPECT_EQ(byKind.find("标题")->second[4], "新标题");
  EXPECT_NE(log_.find("610000000001 价格：35.00（售价 36.00） → 46.00（售价 47.00）"),
            std::string::npos)
      << log_;

  // Only the changed items on sale, as generate writes them now.
  const auto records = test::Records(update, true);
  std::set<std::string> packaged;
  for (const auto& [id, fields] : records) packaged.insert(id);
  EXPECT_EQ(packaged, (std::set<std::string>{"610000000001", "610000000002", "620000000002",
                                             "620000000003"}));
  EXPECT_EQ(records.at("610000000001")[7], "47.00");
  EXPECT_EQ(records.at("620000000003")[0], "新标题");
  ASSERT_EQ(Cli({"check", update.string()}, "check.log"), 0) << log_;
  EXPECT_NE(log_.find("4 records, 0 errors"), std::string::npos) << log_;

  // Nothing changed since: nothing reported, nothing written.
  const fs::path report2 = home_.path() / "report2.csv";
  const fs::path update2 = home_.path() / "out" / "update2.csv";
  ASSERT_EQ(
      Cli({"watch", "--report", report2.string(), "--package", update2.string()}, "watch2.log"), 0)
      << log_;
  EXPECT_NE(log_.find("变化 0 处"), std::string::npos) << log_;
  EXPECT_FALSE(fs::exists(report2));
  EXPECT_FALSE(fs::exists(update2));

  // A dry run reports (here as a workbook) and leaves the snapshot: the next
  // check finds the same change again.
  Change("610000000004?price=50");
  const fs::path workbook = home_.path() / "report.xlsx";
  ASSERT_EQ(Cli({"watch", "--dry-run", "--report", workbook.string()}, "dry.log"), 0) << log_;
  EXPECT_EQ(test::ReadFileBytes(workbook).rfind("PK", 0), 0u);
  EXPECT_NE(log_.find("610000000004 价格"), std::string::npos) << log_;
  EXPECT_EQ(log_.find("更新数据包"), std::string::npos) << log_;
  const fs::path list = home_.path() / "one.txt";
  test::WriteFileBytes(list,
                       "x||610000000004||||" + site_.BaseUrl() + "/offer/610000000004.html\r\n");
  ASSERT_EQ(Cli({"watch", "--list", list.string(), "--report", report2.string(), "--package",
                 update2.string()},
                "again.log"),
            0)
      << log_;
  EXPECT_NE(log_.find("检查 1 个"), std::string::npos) << log_;
  const std::vector<ReportRow> again = Report(report2);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again[0][2], "价格");
  for (const ReportRow& row : again) EXPECT_EQ(row[0], "610000000004");
  EXPECT_EQ(test::Records(update2, true).size(), 1u);
}

}  // namespace
}  // namespace plexomar
