// Whole generations while the marketplace misbehaves in every way at once:
// empty bodies, 500 answers, answers cut off, answers that never come,
// garbage, redirects to the security check, a property service that fails,
// image servers that stall. Whatever happens, a run ends exactly once, the
// counts add up, every written record is well-formed, the rows of failed
// items stay, and Stop returns at once.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "model/program_folder.h"
#include "fakesite/fake_site.h"
#include "generate/generation_run.h"
#include "generate/package_check.h"
#include "support/recording_run_host.h"
#include "support/test_support.h"
#include "web/encoding.h"
#include "web/network_settings.h"

namespace plexomar {
namespace {

using namespace std::chrono_literals;

constexpr int kItems = 80;

// What goes wrong with an item, by its id.
enum class Fault { None, Empty, ServerError, Cut, Hang, Garbage, SecurityCheck, SlowImages };

Fault FaultOf(int id) { return static_cast<Fault>(id % 8); }

std::string ItemPage(const fakesite::FakeSite& site, int id) {
  const std::string n = std::to_string(id);
  std::string page =
      "<html><head><meta name=\"description\" content=\"。这是故障测试商品" + n +
      "号的详细页面。颜色分类:红色,蓝色，尺码:S,M，品牌:测试，材质:棉。\"></head><body>\n"
      "<script>var iDetailConfig={'catid':'1031919','refPrice':'8.00'};</script>\n"
      "<span class=\"price\" data-range=\"1-9\">12.00</span><span data-range=\"10-\">10.50</span>\n"
      "<script>var iDetailData={\"sku\":{\"skuProps\":[{\"value\":[{\"imageUrl\":\"" +
      site.Url("/img/sku" + n + ".jpg") + "\",\"name\":\"红色\"}],\"prop\":\"颜色分类\"}],"
      "\"price\":\"8.00\",\"skuMap\":{\"红色&gt;S\":{\"specId\":\"a\",\"price\":\"9.00\","
      "\"discountPrice\":\"9.50\",\"canBookCount\":20,\"skuId\":1},\"蓝色&gt;M\":{\"specId\":\"b\","
      "\"price\":\"9.00\",\"discountPrice\":\"9.80\",\"canBookCount\":5,\"skuId\":2}},\"end\":1}};"
      "</script>\n<div>\"max\":\"500\"</div>province=浙江;city=杭州\"\n"
      "<div id=\"desc-lazyload-container\" data-tfs-url=\"" + site.Url("/desc/" + n + ".js") +
      "\"></div>\n<ul>\n";
  for (int i = 1; i <= 4; ++i)
    page += "<li data-imgs='{\"preview\":\"p.jpg\",\"original\":\"" +
            site.Url("/img/main" + n + "_" + std::to_string(i) + ".jpg") + "\"}'></li>\n";
  return page + "</ul></body></html>\n";
}

class FaultInjectionTest : public ::testing::TestWithParam<PackageFormat> {
 protected:
  void SetUp() override {
    SetProgramFolder(home_.path());
    // A request that never answers costs this long instead of the marketplace's minutes.
    SetTimeLimitCap(1500);
    site_.Get(R"(/offer/(\d+)\.html)", [this](const fakesite::Request& req, fakesite::Response& res) {
      const int id = std::stoi(req.matches[1].str());
      const std::string page = Utf8ToGbk(ItemPage(site_, id));
      switch (FaultOf(id)) {
        case Fault::Empty: res.set_content("", "text/html"); return;
        case Fault::ServerError:
          res.status = 500;
          res.set_content("<html>Internal Server Error</html>", "text/html");
          return;
        case Fault::Garbage: {
          std::mt19937 random(static_cast<unsigned>(id));
          std::string bytes(20000, '\0');
          for (char& c : bytes) c = static_cast<char>(random());
          res.set_content(bytes, "text/html");
          return;
        }
        case Fault::SecurityCheck:
          res.status = 302;
          res.set_header("Location", site_.Url("/sec/check.html"));
          return;
        default: res.set_content(page, "text/html; charset=GBK");
      }
    });
    site_.Get("/sec/check.html", [](const fakesite::Request&, fakesite::Response& res) {
      res.set_content("<html><title>安全验证</title></html>", "text/html");
    });
    site_.Get(R"(/desc/(\d+)\.js)", [](const fakesite::Request& req, fakesite::Response& res) {
      if (std::stoi(req.matches[1].str()) % 3 == 0) {
        res.status = 500;
        return;
      }
      res.set_content(Utf8ToGbk("var desc='<p>描述<a href=\"http://x.example/\">链接</a></p>';"),
                      "application/javascript");
    });
    site_.Get(R"(/img/(\w+)\.jpg)", [](const fakesite::Request&, fakesite::Response& res) {
      res.set_content(std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) + std::string(300, 'j'),
                      "image/jpeg");
    });
    // Every way the category services fail: errors, garbage, nothing.
    site_.Get("/auction/json/get_category.htm", [](const fakesite::Request&, fakesite::Response& res) {
      res.set_content("{\"result\":[{\"sid\":\"50000671\",\"name\":\"T恤\"}]}", "text/html");
    });
    site_.Get("/apitools/ajax_props.do", [](const fakesite::Request&, fakesite::Response& res) {
      res.set_content("{\"error_response\":{\"msg\":\"Remote service error\"}}", "application/json");
    });
    site_.Any("/offer/post/fill_product_info.htm", [](const fakesite::Request&, fakesite::Response& res) {
      res.status = 500;
    });
    site_.Get("/spu/ajax/getLevelInfoByPath.htm", [](const fakesite::Request&, fakesite::Response& res) {
      res.set_content(std::string(100, '\x7f'), "text/html");
    });
    ASSERT_TRUE(site_.Start());
    // Per-path knobs: cut answers, answers that never come, stalling images.
    for (int id = 1; id <= kItems; ++id) {
      const std::string n = std::to_string(id);
      if (FaultOf(id) == Fault::Cut) {
        fakesite::Knobs cut;
        cut.cutAfter = 60;  // inside the title: the page is of no use
        site_.SetPathKnobs("/offer/" + n + ".html", cut);
      } else if (FaultOf(id) == Fault::Hang) {
        fakesite::Knobs hang;
        hang.hang = true;
        site_.SetPathKnobs("/offer/" + n + ".html", hang);
      } else if (FaultOf(id) == Fault::SlowImages) {
        fakesite::Knobs hang;
        hang.hang = true;
        for (int i = 1; i <= 4; ++i) site_.SetPathKnobs("/img/main" + n + "_" + std::to_string(i) + ".jpg", hang);
        site_.SetPathKnobs("/img/sku" + n + ".jpg", hang);
      }
    }
    for (std::string* host : {&install_.itemDetail, &install_.tmallDetail, &install_.categorySearch,
                              &install_.offerPublish, &install_.spuLevel, &install_.openProps})
      *host = site_.BaseUrl();
    install_.makerData.clear();
    install_.categoryService.clear();
    install_.securityCheck = "127.0.0.1";

    for (int id = 1; id <= kItems; ++id)
      host_.rows.push_back({"商品" + std::to_string(id), "", "", std::to_string(id)});
    host_.settings.packageFormat = GetParam();
    host_.settings.downloadDescriptionImages = true;
    host_.settings.hyperlinkMode = HyperlinkMode::Remove;
    host_.path = (out_.path() / "pkg.csv").string();
  }

  void TearDown() override {
    site_.Stop();
    SetTimeLimitCap(0);
  }

  bool WaitForEnd(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!host_.Ended() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    return host_.Ended();
  }

  test::TempDir home_;
  test::TempDir out_;
  fakesite::FakeSite site_;
  InstallSettings install_;
  test::RecordingRunHost host_;
};

TEST_P(FaultInjectionTest, RunEndsOnceWithWellFormedRecordsAndTheFailedRowsKept) {
  const std::string path = host_.path;
  GenerationRun run(host_, install_);
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  // Bounded by the time limits: every hanging request costs at most the cap.
  ASSERT_TRUE(WaitForEnd(300s));
  ASSERT_TRUE(run.WaitForWorkers(60s));

  EXPECT_EQ(host_.endings, 1);
  EXPECT_EQ(host_.totals.total, kItems);
  EXPECT_EQ(host_.totals.successes + host_.totals.failures, kItems);
  // Pages that never came whole have no title, and items whose main pictures
  // never came have no picture to list: both stay; the others are written.
  std::set<std::string> expectedLeft;
  for (int id = 1; id <= kItems; ++id) {
    if (FaultOf(id) != Fault::None) expectedLeft.insert(std::to_string(id));
  }
  std::set<std::string> left;
  for (const auto& row : host_.rows) left.insert(row.id);
  EXPECT_EQ(left, expectedLeft);
  EXPECT_EQ(host_.totals.successes, kItems - static_cast<int>(expectedLeft.size()));

  const PackageReport report = CheckPackageFile(path);
  EXPECT_EQ(report.format, static_cast<int>(GetParam()));
  EXPECT_EQ(report.records, host_.totals.successes);
  for (const auto& issue : report.issues)
    EXPECT_NE(issue.severity, PackageIssue::Severity::Error) << issue.record << ": " << issue.message;
}

TEST_P(FaultInjectionTest, StopInTheMiddleReturnsAtOnceAndANewRunStarts) {
  GenerationRun run(host_, install_);
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  // Let the workers get stuck in hanging requests, then stop.
  ASSERT_TRUE(site_.WaitForRequests(20, 30s));
  const auto before = std::chrono::steady_clock::now();
  run.StopRun();
  // "At once" here means: not waiting for any request in flight (those wait 1.5 s).
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  EXPECT_FALSE(run.IsActive());

  // No end of run and no package for the stopped run; a new start works.
  const std::string path = host_.Locked([&] {
    host_.rows = {{"a", "", "", "8"}, {"b", "", "", "16"}, {"c", "", "", "1"}};
    return host_.path;
  });
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  ASSERT_TRUE(WaitForEnd(120s));
  ASSERT_TRUE(run.WaitForWorkers(60s));
  EXPECT_EQ(host_.endings, 1);
  EXPECT_EQ(host_.totals.total, 3);
  EXPECT_EQ(host_.totals.successes, 2);
  EXPECT_TRUE(CheckPackageFile(path).Ok());
}

INSTANTIATE_TEST_SUITE_P(BothFormats, FaultInjectionTest,
                         ::testing::Values(PackageFormat::TaobaoCsv, PackageFormat::BusinessAssistant),
                         [](const auto& info) {
                           return info.param == PackageFormat::TaobaoCsv ? std::string("TaobaoCsv")
                                                                         : std::string("BusinessAssistant");
                         });

}  // namespace
}  // namespace plexomar
