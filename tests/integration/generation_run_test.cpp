// Whole generation runs through the real pipeline against the fake
// marketplace: item pages of every kind, both package formats, and Stop while
// requests hang, then a new Start.
#include "generate/generation_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "fakesite/fake_site.h"
#include "generate/package_check.h"
#include "generate/package_location.h"
#include "generate/package_writer.h"
#include "support/recording_run_host.h"
#include "support/test_support.h"
#include "web/encoding.h"

namespace plexomar {
namespace {

using namespace std::chrono_literals;

InstallSettings AllHostsAt(const std::string& base) {
  InstallSettings s;
  for (std::string* host : {&s.itemDetail, &s.tmallDetail, &s.categorySearch, &s.offerPublish,
                            &s.spuLevel, &s.openProps})
    *host = base;
  s.securityCheck = "127.0.0.1";
  s.signIn = base + "/signin";
  return s;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
  return done();
}

class GenerationIntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_ = std::make_unique<fakesite::FakeSite>(test::TestDataDir() / "generate");
    // A 5 MB page with its title and quantity at the far end: read whole.
    site_->Get("/offer/1006\\.html", [](const fakesite::Request&, fakesite::Response& res) {
      std::string body(5 * 1024 * 1024, 'x');
      body += Utf8ToGbk("。这是大页面的详细页面。{\"max\":\"66\"}");
      res.set_content(body, "text/html");
    });
    ASSERT_TRUE(site_->Start());
    install_ = AllHostsAt(site_->BaseUrl());
  }
  void TearDown() override { site_->Stop(); }

  std::unique_ptr<fakesite::FakeSite> site_;
  InstallSettings install_;
  test::TempDir dir_;
};

std::vector<ItemRow> MixedRows() {
  std::vector<ItemRow> rows;
  for (const char* id : {"1001", "1002", "1003", "1004", "1005", "1006", "1007", "ab/../1001"})
    rows.push_back({std::string("name ") + id, "", "", id});
  return rows;
}

TEST_F(GenerationIntegrationTest, CsvPackageFromEveryKindOfPage) {
  test::RecordingRunHost host;
  host.rows = MixedRows();
  host.path = (dir_.path() / "pkg.csv").string();
  GenerationRun run(host, install_);
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  ASSERT_TRUE(WaitFor([&] { return host.Ended(); }));
  ASSERT_TRUE(run.WaitForWorkers());

  // Written: the pages with a title (plain, hostile, binary, 5 MB).
  EXPECT_EQ(host.totals.total, 8);
  EXPECT_EQ(host.totals.successes, 4);
  EXPECT_EQ(host.totals.failures, 4);
  std::vector<std::string> left;
  for (const auto& row : host.rows) left.push_back(row.id);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"1003", "1004", "1007", "ab/../1001"}));

  const std::string bytes = test::ReadFileBytes(dir_.path() / "pkg.csv");
  const PackageReport report = CheckPackageFile(dir_.path() / "pkg.csv");
  EXPECT_EQ(report.format, 5);
  EXPECT_EQ(report.records, 4);
  for (const auto& issue : report.issues)
    EXPECT_NE(issue.severity, PackageIssue::Severity::Error)
        << issue.record << ": " << issue.message;

  ASSERT_EQ(bytes.compare(0, Utf8ToGbk(TaobaoCsvHeader()).size(), Utf8ToGbk(TaobaoCsvHeader())), 0);
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(test::ParseCsvRecords(GbkToUtf8(bytes), rows));
  ASSERT_EQ(rows.size(), 7u);
  std::map<std::string, std::vector<std::string>> byId;
  for (std::size_t i = 3; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 49u);
    byId[rows[i][36]] = rows[i];
  }
  const auto& plain = byId.at("1001");
  EXPECT_EQ(plain[0], "纯棉T恤 短袖 \"夏季\" 5°C&hellip;");
  EXPECT_EQ(plain[9], "5000");
  EXPECT_EQ(plain[4], "浙江");
  EXPECT_EQ(plain[5], "杭州");
  EXPECT_EQ(plain[46], "");  // item_weight
  const auto& hostile = byId.at("1002");
  EXPECT_EQ(hostile[0], "坏\"标题|*|,逗号\t制表\r\n换行");  // the title as the page has it
  EXPECT_EQ(hostile[4], "江,苏");
  EXPECT_EQ(hostile[5], "南");
  EXPECT_EQ(byId.at("1005")[0], "二进制 页面");
  EXPECT_EQ(byId.at("1006")[0], "大页面");
  EXPECT_EQ(byId.at("1006")[9], "66");
  // The constant run between num_id and foodparame, byte for byte.
  EXPECT_NE(GbkToUtf8(bytes).find(",1001,0,2,,1,0,0,"), std::string::npos);

  // The detail address as the marketplace wants it; the odd id never went out.
  bool sawDetail = false;
  for (const auto& r : site_->Requests()) {
    sawDetail |= r.target == "/offer/1001.html?spm=0.0.0.0.G2RPwY&sk=consign";
    EXPECT_EQ(r.target.find("ab/"), std::string::npos) << r.target;
  }
  EXPECT_TRUE(sawDetail);

  // Every item got its page line and one last line: done, or failed, never both.
  for (int m = 1; m <= 8; ++m) {
    const std::string page = "  开始获取 第：" + std::to_string(m) + "/8 个宝贝   基本信息！\r\n";
    const std::string done = " 第：" + std::to_string(m) + "/8 个宝贝 下载完成！\r\n";
    const std::string failed = " 第：" + std::to_string(m) + "/8 个宝贝 下载失败，未写入";
    auto lines = [&](const std::string& text) {
      return std::count_if(host.log.begin(), host.log.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_EQ(lines(page), 1) << m;
    EXPECT_EQ(lines(done) + lines(failed), 1) << m;
  }
}

TEST_F(GenerationIntegrationTest, BusinessAssistantPackageFromTheSamePages) {
  test::RecordingRunHost host;
  host.rows = MixedRows();
  host.settings.packageFormat = PackageFormat::BusinessAssistant;
  host.path = (dir_.path() / "pkg4.csv").string();
  GenerationRun run(host, install_);
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  ASSERT_TRUE(WaitFor([&] { return host.Ended(); }));
  ASSERT_TRUE(run.WaitForWorkers());
  EXPECT_EQ(host.totals.successes, 4);

  const std::string bytes = test::ReadFileBytes(dir_.path() / "pkg4.csv");
  const std::string header = BusinessAssistantHeaderBytes();
  ASSERT_GT(bytes.size(), header.size() + 2);
  EXPECT_EQ(bytes.substr(0, 1086), header);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string(2, '\0'));
  const PackageReport report = CheckPackageFile(dir_.path() / "pkg4.csv");
  EXPECT_EQ(report.format, 4);
  EXPECT_EQ(report.records, 4);
  for (const auto& issue : report.issues)
    EXPECT_NE(issue.severity, PackageIssue::Severity::Error)
        << issue.record << ": " << issue.message;

  const std::string text = Utf16LeToUtf8(bytes.substr(1086, bytes.size() - 1088));
  std::map<std::string, std::vector<std::string>> bySubject;
  std::size_t start = 0, records = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const auto fields = test::SplitTabs(text.substr(start, end - start));
    ASSERT_EQ(fields.size(), 25u);
    EXPECT_EQ(fields[0], "0");
    EXPECT_EQ(fields[6], "180");
    EXPECT_EQ(fields[14], fields[15]);
    bySubject[fields[1]] = fields;
    ++records;
  }
  EXPECT_EQ(records, 4u);
  ASSERT_TRUE(bySubject.count("\"纯棉T恤 短袖 \"\"夏季\"\" 5°C&hellip;\""));
  EXPECT_EQ(bySubject["\"纯棉T恤 短袖 \"\"夏季\"\" 5°C&hellip;\""][14], "5000");
  // A title holding what an older writer took for its field marker keeps it.
  EXPECT_TRUE(bySubject.count("\"坏\"\"标题|*|,逗号 制表  换行\""));
}

// Every kind of outcome in one run: the good item is written, the item
// behind the verification page is written once the check is passed, and
// each of the others fails with its own reason, counted in the totals.
TEST_F(GenerationIntegrationTest, EveryFailedItemSaysWhyAndTheReasonsAreCounted) {
  fakesite::Knobs verify;
  verify.verification = true;
  site_->SetPathKnobs("/offer/1005.html", verify);
  fakesite::Knobs silent;
  silent.hang = true;  // the item page's own time limit ends the wait
  site_->SetPathKnobs("/offer/1002.html", silent);

  test::RecordingRunHost host;
  for (const char* id : {"1001", "1005", "1003", "1404", "1002"})
    host.rows.push_back({std::string("name ") + id, "", "", id});
  host.path = (dir_.path() / "reasons.csv").string();
  GenerationRun run(host, install_);
  std::thread passer;
  host.onBlocked = [&](const std::string&) {
    // The user passes the check and closes the browser.
    passer = std::thread([&] {
      site_->PassVerification();
      run.Resume();
    });
  };
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  ASSERT_TRUE(WaitFor([&] { return host.Ended(); }, 120s));
  ASSERT_TRUE(run.WaitForWorkers());
  passer.join();

  EXPECT_EQ(host.blocked.size(), 1u);
  EXPECT_NE(host.blocked.front().find("/offer/1005.html"), std::string::npos);
  EXPECT_EQ(host.totals.successes, 2);
  EXPECT_EQ(host.totals.failures, 3);
  auto reasons = host.totals.failureReasons;
  std::sort(reasons.begin(), reasons.end());
  EXPECT_EQ(reasons,
            (std::vector<std::pair<std::string, int>>{
                {"不是宝贝页面（无已知版式）", 1}, {"宝贝不存在或已下架", 1}, {"网络超时", 1}}));
  const std::map<int, std::string> statuses = {{0, "已写入"},
                                               {1, "已写入"},
                                               {2, "失败：不是宝贝页面（无已知版式）"},
                                               {3, "失败：宝贝不存在或已下架"},
                                               {4, "失败：网络超时"}};
  EXPECT_EQ(host.statuses, statuses);
  EXPECT_EQ(host.LinesWith(" 个宝贝 下载失败，未写入，原因："), 3u);
  EXPECT_EQ(
      host.LinesWith("  第：3/5 个宝贝 下载失败，未写入，原因：不是宝贝页面（无已知版式）\r\n"),
      1u);
  EXPECT_EQ(host.LinesWith("  第：4/5 个宝贝 下载失败，未写入，原因：宝贝不存在或已下架\r\n"), 1u);
  EXPECT_EQ(host.LinesWith("  第：5/5 个宝贝 下载失败，未写入，原因：网络超时\r\n"), 1u);
  EXPECT_EQ(host.LinesWith("  失败原因："), 1u);
  // No step claimed a success for a failed item.
  for (int m : {3, 4, 5})
    EXPECT_EQ(host.LinesWith("  获取成功 第：" + std::to_string(m) + "/5 "), 0u) << m;
  std::vector<std::string> left;
  for (const auto& row : host.rows) left.push_back(row.id);
  EXPECT_EQ(left, (std::vector<std::string>{"1003", "1404", "1002"}));
}

// A full list of which all but one item fail: the run ends once, the counts
// add up and the package holds the one record.
TEST_F(GenerationIntegrationTest, ThousandRowsOfWhichNineHundredNinetyNineFail) {
  test::RecordingRunHost host;
  for (int i = 0; i < 999; ++i) host.rows.push_back({"missing", "", "", std::to_string(5000 + i)});
  host.rows.insert(host.rows.begin() + 500, ItemRow{"plain", "", "", "1001"});
  host.path = (dir_.path() / "thousand.csv").string();
  GenerationRun run(host, install_);
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  ASSERT_TRUE(WaitFor([&] { return host.Ended(); }, 600s));
  ASSERT_TRUE(run.WaitForWorkers());
  EXPECT_EQ(host.endings, 1);
  EXPECT_EQ(host.totals.total, 1000);
  EXPECT_EQ(host.totals.successes, 1);
  EXPECT_EQ(host.totals.failures, 999);
  EXPECT_EQ(host.rows.size(), 999u);
  const PackageReport report = CheckPackageFile(dir_.path() / "thousand.csv");
  EXPECT_TRUE(report.Ok());
  EXPECT_EQ(report.records, 1);
}

// Every request hangs; Pause, then Stop: the requests are cancelled, the
// workers unwind long before any time-out, and a new Start runs whole.
TEST_F(GenerationIntegrationTest, StopCancelsHangingRequestsThenStartRunsAgain) {
  test::RecordingRunHost host;
  host.rows = MixedRows();
  host.path = (dir_.path() / "again.csv").string();
  fakesite::Knobs hang;
  hang.hang = true;
  site_->SetKnobs(hang);
  GenerationRun run(host, install_);
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  ASSERT_TRUE(site_->WaitForRequests(5, 30s));
  run.TogglePause();
  run.StopRun();
  site_->ClearKnobs();
  // The page requests would take 15 s each to time out; cancelled, they end now.
  EXPECT_TRUE(run.WaitForWorkers(10s));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "again.csv"));
  EXPECT_EQ(host.endings, 0);

  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  run.TogglePause();  // caption back to "暂停"; the new run was never paused
  ASSERT_TRUE(WaitFor([&] { return host.Ended(); }));
  ASSERT_TRUE(run.WaitForWorkers());
  EXPECT_EQ(host.endings, 1);
  EXPECT_EQ(host.totals.successes, 4);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "again.csv"));
}

}  // namespace
}  // namespace plexomar
