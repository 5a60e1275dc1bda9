// Servers that answer as an attacker would: pages and pictures that drip at
// 2 bytes a second, endless streams, gzip bombs to the page, picture and
// category-service requests. With the limits shortened, a run of five such
// items ends, says why each request was given up, and leaves no file over
// the picture limit. (The full-size limits and the memory they keep are
// measured in bench/hostile_run_bench.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "fakesite/fake_site.h"
#include "generate/category_props.h"
#include "generate/generation_run.h"
#include "support/recording_run_host.h"
#include "support/test_support.h"
#include "web/encoding.h"
#include "web/http_client.h"
#include "web/request_limits.h"

namespace plexomar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint64_t kTenGigabytes = std::uint64_t{10} << 30;

RequestLimits ShortLimits() {
  RequestLimits limits;
  limits.lowSpeedBytes = 1024;
  limits.lowSpeedSeconds = 2;
  for (KindLimits* kind :
       {&limits.page, &limits.description, &limits.picture, &limits.propertyList}) {
    kind->totalMs = 6000;
    kind->maxBytes = 1 << 20;
  }
  limits.picture.maxBytes = 256 << 10;
  limits.categoryServiceBytes = 1 << 20;
  return limits;
}

class HostileAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = CurrentRequestLimits();
    SetRequestLimits(ShortLimits());
    site_ = std::make_unique<fakesite::FakeSite>();
    ASSERT_TRUE(site_->Start());
    base_ = site_->BaseUrl();
  }
  void TearDown() override {
    site_->Stop();
    SetRequestLimits(saved_);
  }
  // A page the pipeline makes a record of, with these main images and a
  // description showing one picture.
  void ServePage(const std::string& id, const std::vector<std::string>& images,
                 const std::string& descriptionImage) {
    std::string page = "<meta content=\"。这是物品" + id + "的详细页面。\">";
    for (const auto& image : images) page += "<li data-imgs='{\"original\":\"" + image + "\"}'>";
    page += "<div data-tfs-url=\"" + base_ + "/desc/" + id + "\"></div>";
    const std::string description = "var offer_details={\"content\":\"<div><img src=\\\"" +
                                    descriptionImage + "\\\"></div>\"};";
    site_->Get("/offer/" + id + "\\.html",
               [page](const fakesite::Request&, fakesite::Response& res) {
                 res.set_content(Utf8ToGbk(page), "text/html; charset=gbk");
               });
    site_->Get("/desc/" + id, [description](const fakesite::Request&, fakesite::Response& res) {
      res.set_content(description, "text/html");
    });
  }
  fakesite::Knobs Drip() {
    fakesite::Knobs k;
    k.dripBytesPerSecond = 2;
    return k;
  }
  fakesite::Knobs Stream() {
    fakesite::Knobs k;
    k.streamBytes = kTenGigabytes;
    return k;
  }
  fakesite::Knobs Bomb(bool raw = false) {
    fakesite::Knobs k;
    k.gzipBombBytes = kTenGigabytes;
    k.gzipBombRaw = raw;
    return k;
  }

  RequestLimits saved_;
  std::unique_ptr<fakesite::FakeSite> site_;
  std::string base_;
  test::TempDir dir_;
};

TEST_F(HostileAnswersTest, RunOfFiveHostileItemsEndsWithReasons) {
  site_->Get("/img/.*", [](const fakesite::Request&, fakesite::Response& res) {
    res.set_content(std::string("\xFF\xD8\xFF\xE0", 4) + std::string(2000, 'j'), "image/jpeg");
  });
  site_->Get("/offer/300[123]\\.html", [](const fakesite::Request&, fakesite::Response& res) {
    res.set_content(std::string(4000, 'p'), "text/html");
  });
  site_->SetPathKnobs("/offer/3001.html", Drip());
  site_->SetPathKnobs("/offer/3002.html", Stream());
  site_->SetPathKnobs("/offer/3003.html", Bomb());
  ServePage("3004",
            {base_ + "/img/bomb.jpg", base_ + "/img/stream.jpg", base_ + "/img/drip.jpg",
             base_ + "/img/good.jpg"},
            base_ + "/img/good2.jpg");
  ServePage("3005", {base_ + "/img/good3.jpg"}, base_ + "/img/dripdesc.jpg");
  site_->SetPathKnobs("/img/bomb.jpg", Bomb());
  site_->SetPathKnobs("/img/stream.jpg", Stream());
  site_->SetPathKnobs("/img/drip.jpg", Drip());
  site_->SetPathKnobs("/img/dripdesc.jpg", Drip());

  InstallSettings install;
  for (std::string* host : {&install.itemDetail, &install.tmallDetail, &install.categorySearch,
                            &install.offerPublish, &install.spuLevel, &install.openProps})
    *host = base_;
  install.securityCheck = "127.0.0.1";
  test::RecordingRunHost host;
  for (const char* id : {"3001", "3002", "3003", "3004", "3005"})
    host.rows.push_back({std::string("item ") + id, "", "", id});
  host.settings.downloadDescriptionImages = true;
  host.path = (dir_.path() / "hostile.csv").string();
  GenerationRun run(host, install);
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  const auto end = std::chrono::steady_clock::now() + 5min;
  while (!host.Ended() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(host.Ended());
  ASSERT_TRUE(run.WaitForWorkers());

  EXPECT_EQ(host.totals.successes, 2);
  const auto logged = [&](const std::string& row, const std::string& what) {
    return std::any_of(host.log.begin(), host.log.end(), [&](const std::string& line) {
      return line.find("第：" + row + "/5 个宝贝 " + what) != std::string::npos;
    });
  };
  // Rows are taken in list order, one per worker.
  EXPECT_TRUE(logged("1", "详情页请求已放弃：超时"));
  EXPECT_TRUE(logged("2", "详情页请求已放弃：回答过大"));
  EXPECT_TRUE(logged("3", "详情页请求已放弃：回答过大"));
  EXPECT_TRUE(logged("4", "主图请求已放弃：回答过大"));
  EXPECT_TRUE(logged("4", "主图请求已放弃：超时"));
  EXPECT_TRUE(logged("5", "描述图片请求已放弃：超时"));

  // Nothing cut was kept: only the good pictures are on disk, and whole.
  std::size_t files = 0, whole = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.path() / "hostile")) {
    if (!entry.is_regular_file()) continue;
    ++files;
    EXPECT_LE(entry.file_size(), ShortLimits().picture.maxBytes) << entry.path();
    whole += entry.file_size() == 2004;
  }
  EXPECT_EQ(whole, 3u);  // good.jpg, good2.jpg, good3.jpg
  EXPECT_EQ(files, 3u);
}

// The category service's own gzip answer: a 10 GB bomb unpacks no further
// than its limit, counts as no answer, and says why.
TEST_F(HostileAnswersTest, CategoryServiceBombIsNoAnswer) {
  site_->Get("/apitools/ajax_props.do", [](const fakesite::Request&, fakesite::Response& res) {
    res.set_content("short", "text/plain");
  });
  site_->Get("/cat2.aspx", [](const fakesite::Request&, fakesite::Response& res) {
    res.set_content("x", "application/octet-stream");
  });
  site_->SetPathKnobs("/cat2.aspx", Bomb(true));
  CategoryPropsSources sources;
  sources.optionsFolder = dir_.path() / "options";
  sources.openProps = base_;
  sources.categoryService = base_;
  sources.fetch = [](const std::string& url) {
    Request request = TimedRequest(url);
    request.kind = RequestKind::PropertyList;
    return Fetch(request).body;
  };
  // The packed answer itself (about 10 MB) is over the 1 MB list limit too;
  // with a roomier one it arrives and its unpacking stops at the limit.
  RequestLimits limits = ShortLimits();
  limits.propertyList.maxBytes = 64 << 20;
  SetRequestLimits(limits);
  std::string why;
  sources.givenUp = [&why](const std::string& what, const std::string& reason) {
    why = what + "：" + reason;
  };
  EXPECT_EQ(LoadCategoryProps("123", "1", sources)->text, "");
  EXPECT_EQ(test::ReadFileBytes(sources.optionsFolder / "123.txt"), "");
  EXPECT_EQ(why, "类目服务：回答过大");
}

}  // namespace
}  // namespace plexomar
