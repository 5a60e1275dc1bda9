// Items with descriptions through a whole generation run against the fake
// marketplace: both forms of the description page, the description images and
// their retries, the files on disk, the progress lines, and each hyperlink
// mode over the finished package.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fakesite/fake_site.h"
#include "generate/description_step.h"
#include "pages/older_item_page.h"
#include "generate/description_text.h"
#include "generate/generation_run.h"
#include "generate/package_check.h"
#include "generate/package_location.h"
#include "support/recording_run_host.h"
#include "support/test_support.h"
#include "web/encoding.h"
#include "web/text_utils.h"

namespace plexomar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

const std::string kPlaceholderGif =
    "\x47\x49\x46\x38\x39\x61\x01\x00\x01\x00\x91\x00\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"
    "\x00\x00\x00\x21\xF9\x04\x01\x00\x00\x02\x00\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02"
    "\x02\x54\x01\x00\x3B"s;

std::string Jpeg(char mark) {
  return "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"s + mark +
         "\xFF\xD9"s;
}
const std::string kPng = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\0\0\0\0"s;

class DescriptionRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("PLEXOMAR_HOME", home_.str().c_str(), 1);
    site_.Get("/offer/(\\d+)\\.html", [this](const fakesite::Request& req, fakesite::Response& res) {
      const std::string id = req.matches[1];
      // The second title holds only what no folder name keeps: characters a
      // file name cannot hold, and an emoji the GBK package cannot carry.
      const std::string title = id == "101" ? "夏季 新款/连衣裙" : "?*|\xF0\x9F\x8C\xB8";
      res.set_content(Utf8ToGbk("<html><body><h1>。这是" + title +
                                "的详细页面。</h1><div id=\"desc-lazyload-container\" "
                                "data-tfs-url=\"" + site_.Url("/desc/" + id + ".js") +
                                "\" data-enable=\"true\"></div></body></html>"),
                      "text/html; charset=GBK");
    });
    site_.Get("/desc/(\\d+)\\.js", [this](const fakesite::Request& req, fakesite::Response& res) {
      const std::string file = req.matches[1] == "101" ? "offer_details.js" : "desc_script.js";
      const std::string text = test::ReadFileBytes(test::TestDataDir() / "description" / file);
      res.set_content(Utf8ToGbk(ReplaceAll(text, "{HOST}", HostPort())), "application/javascript");
    });
    site_.Get("/img/(a|bg|c)\\.jpg", [](const fakesite::Request& req, fakesite::Response& res) {
      res.set_content(Jpeg(req.matches[1].str()[0]), "image/jpeg");
    });
    site_.Get("/img/b\\.png", [](const fakesite::Request& req, fakesite::Response& res) {
      // Only the address with real ampersands finds the picture.
      if (req.get_param_value("h") == "2") res.set_content(kPng, "image/png");
    });
    site_.Get("/img/empty\\.jpg", [](const fakesite::Request&, fakesite::Response& res) {
      res.set_content("", "image/jpeg");
    });
    site_.Get("/img/placeholder\\.gif", [](const fakesite::Request&, fakesite::Response& res) {
      res.set_content(kPlaceholderGif, "image/gif");
    });
    site_.Get("/img/missing\\.jpg", [](const fakesite::Request&, fakesite::Response& res) {
      res.status = 404;
      res.set_content("<html><h1>404 Not Found</h1></html>", "text/html");
    });
    // Answers only the simple client (the one that sends "Referrer").
    site_.Get("/img/second\\.jpg", [](const fakesite::Request& req, fakesite::Response& res) {
      if (req.has_header("Referrer")) res.set_content(Jpeg('s'), "image/jpeg");
    });
    site_.Get("/img/odd name's\\.jpg", [](const fakesite::Request&, fakesite::Response& res) {
      res.set_content(Jpeg('o'), "image/jpeg");
    });
    site_.Get("/desc/odd\\.js", [this](const fakesite::Request&, fakesite::Response& res) {
      res.set_content("var desc='<img src=\"" + Img("odd name's.jpg") + "\"><img src=\"" +
                          Img("hang.jpg") + "\"><img src=\"" + Img("a.jpg") + "\">';",
                      "application/javascript");
    });
    fakesite::Knobs hang;
    hang.hang = true;
    site_.SetPathKnobs("/img/hang.jpg", hang);
    ASSERT_TRUE(site_.Start());

    for (std::string* hostField :
         {&install_.itemDetail, &install_.tmallDetail, &install_.categorySearch,
          &install_.offerPublish, &install_.spuLevel, &install_.openProps})
      *hostField = site_.BaseUrl();
    host_.rows = {{"连衣裙", "", "", "101"}, {"怪标题", "", "", "102"}};
    packagePath_ = (out_.path() / "pkg.csv").string();
    host_.path = packagePath_;
  }

  std::string HostPort() const { return "127.0.0.1:" + std::to_string(site_.port()); }
  std::string Img(const std::string& name) const { return "http://" + HostPort() + "/img/" + name; }
  fs::path Folder() const { return out_.path() / "pkg"; }
  std::string Local(const fs::path& folder, const std::string& found, const std::string& ext) {
    return "file://" + (folder / (Md5Hex(found, true) + "." + ext)).string();
  }

  // One whole run; the package file's text (UTF-8).
  std::string Run() {
    GenerationRun run(host_, install_);
    EXPECT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
    for (int i = 0; i < 60000 && !host_.Ended(); ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(host_.Ended());
    EXPECT_TRUE(run.WaitForWorkers(30s));
    EXPECT_EQ(host_.totals.successes, 2);
    const PackageReport report = CheckPackageFile(packagePath_);
    EXPECT_TRUE(report.Ok()) << (report.issues.empty() ? "" : report.issues[0].message);
    EXPECT_EQ(report.records, 2);
    return GbkToUtf8(test::ReadFileBytes(packagePath_));
  }

  std::size_t RequestsFor(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : site_.Requests()) n += r.path == path;
    return n;
  }

  test::TempDir home_, out_;
  fakesite::FakeSite site_;
  InstallSettings install_;
  test::RecordingRunHost host_;
  std::string packagePath_;  // the run puts the hint back into the path box at its end
};

TEST_F(DescriptionRunTest, ImagesStoredAndLinksRemoved) {
  host_.settings.downloadDescriptionImages = true;
  host_.settings.hyperlinkMode = HyperlinkMode::Remove;
  const std::string package = Run();

  const fs::path item1 = Folder() / "夏季新款连衣裙";
  const std::string a = Local(item1, Img("a.jpg"), "jpg");
  const std::string b = Img("b.png?w=1&amp;h=2");
  const std::string description1 =
      "\"<p style=\"\"text-align:center\"\">商品详情</p><IMG SRC=\"\"" + a +
      "\"\" ALT=\"\"主图\"\"><p><img class=\"\"d\"\" src=\"\"" + Local(item1, b, "png") +
      "\"\"/></p><img src=\"\"" + a + "\"\"><table background=\"\"" +
      Local(item1, Img("bg.jpg"), "jpg") +
      "\"\"><tr><td>进店看看</td></tr></table><img src=\"\"\"\"><img src=\"\"\"\">"
      "<div background=\"\"\"\"></div><img src=\"\"" + Local(item1, Img("second.jpg"), "jpg") +
      "\"\">\"";
  EXPECT_NE(package.find(description1), std::string::npos) << package;
  // A title of removable characters only: the images lie in the image folder itself.
  EXPECT_NE(package.find("\"<div><img src=\"\"" + Local(Folder(), Img("c.jpg"), "jpg") +
                         "\"\"><p>第二种形式</p>看看</div>\""),
            std::string::npos)
      << package;

  // The files: one per distinct address kept, bytes as served.
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(Folder()))
    if (e.is_regular_file()) files.insert(fs::relative(e.path(), Folder()).string());
  const std::set<std::string> expected = {
      "夏季新款连衣裙/" + Md5Hex(Img("a.jpg"), true) + ".jpg",
      "夏季新款连衣裙/" + Md5Hex(b, true) + ".png",
      "夏季新款连衣裙/" + Md5Hex(Img("bg.jpg"), true) + ".jpg",
      "夏季新款连衣裙/" + Md5Hex(Img("second.jpg"), true) + ".jpg",
      Md5Hex(Img("c.jpg"), true) + ".jpg"};
  EXPECT_EQ(files, expected);
  EXPECT_EQ(test::ReadFileBytes(item1 / (Md5Hex(Img("second.jpg"), true) + ".jpg")), Jpeg('s'));
  EXPECT_EQ(test::ReadFileBytes(item1 / (Md5Hex(b, true) + ".png")), kPng);

  // Requests: the retry chain per image, the second page form asked twice,
  // an address used twice asked once.
  const std::vector<std::pair<std::string, std::size_t>> requests = {
      {"/desc/101.js", 1},     {"/desc/102.js", 2},         {"/img/a.jpg", 1},
      {"/img/b.png", 1},       {"/img/bg.jpg", 1},          {"/img/c.jpg", 1},
      {"/img/empty.jpg", 4},   {"/img/placeholder.gif", 2}, {"/img/missing.jpg", 4},
      {"/img/second.jpg", 3}};
  for (const auto& [path, count] : requests) EXPECT_EQ(RequestsFor(path), count) << path;

  // Progress lines: six image tags and two backgrounds for row 1, one image for row 2.
  EXPECT_EQ(host_.LinesWith("  开始获取 第：1/2  个宝贝   描述信息！\r\n"), 1u);
  EXPECT_EQ(host_.LinesWith("  成功获取 第：2/2  个宝贝   描述信息！\r\n"), 1u);
  for (const char* part : {"正在下载第:1/2 个宝贝 描述图片 6/6\r\n",
                           "正在下载第:1/2 个宝贝 描述图片 2/2\r\n",
                           "正在下载第:2/2 个宝贝 描述图片 1/1\r\n"})
    EXPECT_EQ(host_.LinesWith(part), 1u) << part;
  EXPECT_EQ(host_.LinesWith(" 个宝贝 描述图片 字节集为0 正在重新下载 "), 4u);
  for (const char* part : {"4/6\r\n", "5/6\r\n", "6/6\r\n", "2/2\r\n"})
    EXPECT_EQ(host_.LinesWith("  第:1/2 个宝贝 描述图片 字节集为0 正在重新下载 "s + part), 1u);
  EXPECT_EQ(host_.LinesWith("  第:1/2 个宝贝 描述图片 字节集为0 重新下载失败===已经删除图片 2/2\r\n"),
            1u);
  EXPECT_EQ(host_.LinesWith("重新下载失败"), 1u);
  EXPECT_EQ(host_.LinesWith("  根据设置，正在进行描述超链接处理……\r\n"), 1u);
  EXPECT_EQ(host_.LinesWith("  描述超链接处理完毕\r\n"), 1u);
}

TEST_F(DescriptionRunTest, WithoutImagesLinksPointAtTheReplacement) {
  host_.settings.downloadDescriptionImages = false;
  host_.settings.hyperlinkMode = HyperlinkMode::Replace;
  host_.settings.hyperlinkReplacement = "http://mine.example/?from=$1";
  const std::string package = Run();

  EXPECT_NE(package.find("<IMG SRC=\"\"" + Img("a.jpg") + "\"\""), std::string::npos);
  EXPECT_NE(package.find("src=\"\"" + Img("b.png?w=1&amp;h=2") + "\"\""), std::string::npos);
  EXPECT_NE(package.find("<a href=\"\"http://mine.example/?from=http://shop.example/1\"\" "
                         "target=\"\"_blank\"\">进店看看</a>"),
            std::string::npos)
      << package;
  EXPECT_NE(package.find("<A href=\"\"http://mine.example/?from=http://shop.example/2\"\">看看</A>"),
            std::string::npos)
      << package;
  EXPECT_FALSE(fs::exists(Folder() / "夏季新款连衣裙"));
  EXPECT_EQ(RequestsFor("/img/a.jpg"), 0u);
  EXPECT_EQ(host_.LinesWith("描述图片"), 0u);
  EXPECT_EQ(host_.LinesWith("  描述超链接处理完毕\r\n"), 1u);
}

TEST_F(DescriptionRunTest, KeepModeLeavesLinksAndWritesNoLinkLines) {
  host_.settings.hyperlinkMode = HyperlinkMode::Keep;
  const std::string package = Run();
  EXPECT_NE(package.find("<a href=\"\"http://shop.example/1\"\" target=\"\"_blank\"\">进店看看</a>"),
            std::string::npos);
  EXPECT_NE(package.find("<A HREF=\"\"http://shop.example/2\"\">看看</A>"), std::string::npos);
  EXPECT_EQ(host_.LinesWith("描述超链接"), 0u);
}

// The step alone with the real request routes: an address with a space and a
// quote is fetched, and an image server that never answers holds the item only
// until Stop.
TEST_F(DescriptionRunTest, OddAddressFetchedAndStopEndsAHangingImageAtOnce) {
  host_.settings.downloadDescriptionImages = true;
  CancelToken cancel;
  ItemContext ctx;
  ctx.thread = 1;
  ctx.row = 1;
  ctx.total = 1;
  ctx.host = &host_;
  ctx.cancel = &cancel;
  ctx.install = &install_;
  ctx.imageFolder = Folder();
  ctx.record.title = "t";
  ctx.page = ReadOlderItemPage("<div data-tfs-url=\"" + site_.Url("/desc/odd.js") + "\">");

  const std::string odd = Img("odd name's.jpg");
  const fs::path oddFile = Folder() / "t" / (Md5Hex(odd, true) + ".jpg");
  auto done = std::async(std::launch::async, [&] { FetchDescription(ctx); });
  // The images go out side by side: Stop comes once the odd one is in and the
  // hanging one is asked for, whichever happens first.
  for (int i = 0; i < 20000 && (RequestsFor("/img/hang.jpg") == 0 || !fs::exists(oddFile)); ++i)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(RequestsFor("/img/hang.jpg"), 1u);
  cancel.Cancel();
  ASSERT_EQ(done.wait_for(30s), std::future_status::ready) << "Stop did not end the request";

  EXPECT_EQ(test::ReadFileBytes(Folder() / "t" / (Md5Hex(odd, true) + ".jpg")), Jpeg('o'));
  EXPECT_NE(ctx.record.description.find("src=\"" +
                                        FileUrl(Folder() / "t" / (Md5Hex(odd, true) + ".jpg"))),
            std::string::npos)
      << ctx.record.description;
  // Stopped: the image after the hanging one went out beside it, if at all,
  // and nothing is asked again; the hanging one's address is left as it was.
  EXPECT_LE(RequestsFor("/img/a.jpg"), 1u);
  EXPECT_EQ(host_.LinesWith("正在重新下载"), 0u);
  EXPECT_NE(ctx.record.description.find(Img("hang.jpg")), std::string::npos);
}

}  // namespace
}  // namespace plexomar
