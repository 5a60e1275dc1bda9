// The description step with its request routes replaced by tables, so the
// retry chain, the rewrites and the files can be checked without a network.
#include "generate/description_step.h"
#include "pages/older_item_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "generate/image_type.h"
#include "support/recording_run_host.h"
#include "support/test_support.h"
#include "web/encoding.h"
#include "web/text_utils.h"

namespace plexomar {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// The s suffix keeps the zero bytes inside; without it the string would end at the first one. The
// bodies are no real pictures: the type is told from the leading bytes.
const std::string kJpg = "\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01 jpeg body"s;
const std::string kPng = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR png body"s;
const std::string kTiff = "MM\0*\0\0\0\x08 tiff body"s;  // known, but gives a long name
const std::string kPlaceholder =
    "\x47\x49\x46\x38\x39\x61\x01\x00\x01\x00\x91\x00\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"
    "\x00\x00\x00\x21\xF9\x04\x01\x00\x00\x02\x00\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02"
    "\x02\x54\x01\x00\x3B"s;
const std::string kNotFound = "<html><body><h1>404 Not Found</h1></body></html>";

using FakeHost = test::RecordingRunHost;

// Answers per route and address; every call is recorded as "route url".
struct FakeRoutes {
  std::map<std::string, std::vector<std::string>> page;  // successive answers
  std::map<std::string, std::string> simple, timed;
  std::vector<std::string> calls;
  std::function<void()> onCall;

  // The lambdas hold this and record a call before they run onCall, so a hook that cancels still
  // leaves its own call in the list.
  DescriptionFetchers Fetchers() {
    DescriptionFetchers f;
    f.page = [this](const std::string& url, const CancelToken*) {
      calls.push_back("page " + url);
      if (onCall) onCall();
      auto& answers = page[url];
      if (answers.empty()) return RequestOutcome();
      std::string first = answers.front();
      // The last answer stays in the list and is given to all later requests, so a test names
      // several answers only where they differ.
      if (answers.size() > 1) answers.erase(answers.begin());
      return RequestOutcome::Of(std::move(first));
    };
    f.simple = [this](const std::string& url, const CancelToken*) {
      calls.push_back("simple " + url);
      if (onCall) onCall();
      return RequestOutcome::Of(simple[url]);
    };
    f.timed = [this](const std::string& url, const CancelToken*) {
      calls.push_back("timed " + url);
      if (onCall) onCall();
      return RequestOutcome::Of(timed[url]);
    };
    return f;
  }
};

// Sets up an item with fixed numbers, thread 2 and item 3 of 7, which come back in the expected
// log lines. The image folder is made here but the item's own folder is not, so a test can see
// whether the step creates it. Settings, log, routes and ctx last for the whole test; a test that
// runs the step more than once has to reset what it counts.
class DescriptionStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.thread = 2;
    ctx.row = 3;
    ctx.total = 7;
    ctx.host = &host;
    ctx.cancel = &cancel;
    ctx.imageFolder = dir.path() / "pkg";
    fs::create_directories(ctx.imageFolder);
    ctx.record.title = "连衣裙 2024/新款.夏";
    ctx.page = ReadOlderItemPage("<div data-tfs-url=\"http://desc/1.html\" data-enable=\"true\"></div>");
  }
  fs::path ItemFolder() const { return ctx.imageFolder / "连衣裙2024新款夏"; }
  std::string Local(const std::string& found, const std::string& bytes) const {
    return "file://" + (ItemFolder() / (Md5Hex(found, true) + "." + SniffImageType(bytes))).string();
  }
  // Runs the step on a description page in the first form.
  void RunOn(const std::string& html) {
    // Turns the HTML into the inside of a JSON string. Slashes and quotes are escaped, backslashes
    // are not, so html must hold none of its own.
    std::string escaped = ReplaceAll(ReplaceAll(html, "/", "\\/"), "\"", "\\\"");
    routes.page["http://desc/1.html"] = {
        Utf8ToGbk("var offer_details={\"content\":\"" + escaped + "\"};")};
    FetchDescription(ctx, routes.Fetchers());
  }
  std::size_t LinesWith(const std::string& part) { return host.LinesWith(part); }

  test::TempDir dir;
  FakeHost host;
  CancelToken cancel;
  ItemContext ctx;
  FakeRoutes routes;
};

TEST_F(DescriptionStepTest, FirstFormWithImagesOffKeepsRemoteAddresses) {
  RunOn("<p style=\"color:red\">中文<img src=\"http://i/a.jpg\"></p>");
  EXPECT_EQ(ctx.record.description, "<p style=\"color:red\">中文<img src=\"http://i/a.jpg\"></p>");
  EXPECT_EQ(routes.calls, std::vector<std::string>{"page http://desc/1.html"});
  EXPECT_FALSE(fs::exists(ItemFolder()));
  ASSERT_EQ(host.log.size(), 2u);
  EXPECT_NE(host.log[0].find("线程：2  开始获取 第：3/7  个宝贝   描述信息！\r\n"), std::string::npos);
  EXPECT_NE(host.log[1].find("线程：2  成功获取 第：3/7  个宝贝   描述信息！\r\n"), std::string::npos);
}

TEST_F(DescriptionStepTest, FallsBackToTheSecondFormWithASecondRequest) {
  // The first answer holds neither form of the description, so the step asks the same address
  // again and reads the second form, var desc. The image address "//i/b.jpg" has no scheme and
  // gets http.
  routes.page["http://desc/1.html"] = {"<html>busy</html>",
                                       Utf8ToGbk("var desc='<img src=\"//i/b.jpg\">说明';\n")};
  FetchDescription(ctx, routes.Fetchers());
  EXPECT_EQ(ctx.record.description, "<img src=\"http://i/b.jpg\">说明");
  EXPECT_EQ(routes.calls.size(), 2u);

  EXPECT_TRUE(ctx.warnings.empty());

  // No answer at all: empty description, the lines say why, and the item
  // that is still written counts a warning.
  FakeRoutes none;
  host.log.clear();
  FetchDescription(ctx, none.Fetchers());
  // ctx still held the text from the first run, so the empty description was written by this run.
  EXPECT_EQ(ctx.record.description, "");
  ASSERT_EQ(host.log.size(), 3u);
  EXPECT_NE(host.log[1].find("线程：2  第：3/7 个宝贝 描述请求失败：回答为空\r\n"),
            std::string::npos)
      << host.log[1];
  EXPECT_NE(host.log[2].find("线程：2  获取失败 第：3/7  个宝贝   描述信息！\r\n"),
            std::string::npos);
  EXPECT_TRUE(ctx.failureReason.empty());  // the item is still written, without a description
  EXPECT_EQ(ctx.warnings, std::vector<std::string>{"描述请求失败"});
}

TEST_F(DescriptionStepTest, VerificationPageHoldsTheItem) {
  routes.page["http://desc/1.html"] = {
      "<html><head><title>security-X5</title></head><form action=\"/_____tmd_____/verify/\">"};
  FetchDescription(ctx, routes.Fetchers());
  EXPECT_EQ(ctx.blockedUrl, "http://desc/1.html");
  // One call: after a verification page the step does not ask again for the second form.
  EXPECT_EQ(routes.calls.size(), 1u);
  EXPECT_EQ(LinesWith("描述信息！"), 1u);  // only the request line: neither obtained nor failed
}

// One image through the retry chain, in each pass: which routes are asked,
// whether the image is kept, and which lines appear.
TEST_F(DescriptionStepTest, RetryChainPerImage) {
  struct Case {
    const char* what;
    std::string page, timed, simple;
    std::vector<std::string> routesAsked;
    std::string stored;  // "" = the image is dropped
    bool noPicture = false;  // came, but is no picture: not saved, the address stays
  };
  // The order the rows spell out: the page route, then the timed one if the answer is empty, a 404
  // page or a type with a long name. If nothing came of that, the simple route follows, and the
  // timed one once more after it. The placeholder skips the timed route both times, leaving page
  // and simple. A long-named type that comes twice ends the chain before the simple route, as
  // something did arrive.
  const std::vector<Case> cases = {
      {"good at once", kJpg, "", "", {"page"}, kJpg},
      {"long name: once more by the timed route", kTiff, kTiff, "", {"page", "timed"}, "", true},
      {"long name, then a picture by the timed route", kTiff, kJpg, "", {"page", "timed"}, kJpg},
      {"empty, then only the simple route answers", "", "", kPng, {"page", "timed", "simple"},
       kPng},
      {"placeholder everywhere", kPlaceholder, "", kPlaceholder, {"page", "simple"}, ""},
      {"404 page everywhere", kNotFound, kNotFound, kNotFound,
       {"page", "timed", "simple", "timed"}, ""},
      {"empty everywhere", "", "", "", {"page", "timed", "simple", "timed"}, ""},
  };
  const std::string url = "http://i/x.jpg";
  for (bool background : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (background ? " (background)" : " (image tag)"));
      host.log.clear();
      host.settings.downloadDescriptionImages = true;
      // Clears the recorded calls along with the answers. The files of earlier cases stay on disk,
      // yet the same address is requested again in each run, so an existing file does not save a
      // request.
      routes = FakeRoutes{};
      routes.page[url] = {c.page};
      routes.timed[url] = c.timed;
      routes.simple[url] = c.simple;
      RunOn(background ? "<td background=\"" + url + "\">t</td>" : "<img src=\"" + url + "\">");

      std::vector<std::string> asked;
      // The calls also hold the request for the description page; the filter leaves those for the
      // image, and the part before the blank is the route.
      for (const auto& call : routes.calls)
        if (call.ends_with(url)) asked.push_back(call.substr(0, call.find(' ')));
      EXPECT_EQ(asked, c.routesAsked);

      const std::string attr = background ? "background=" : "src=";
      const bool kept = !c.stored.empty();
      if (kept) {
        const std::string local = Local(url, c.stored);
        EXPECT_NE(ctx.record.description.find(attr + "\"" + local + "\""), std::string::npos)
            << ctx.record.description;
        EXPECT_EQ(test::ReadFileBytes(local.substr(7)), c.stored);
      } else if (c.noPicture) {
        EXPECT_NE(ctx.record.description.find(attr + "\"" + url + "\""), std::string::npos)
            << ctx.record.description;
        EXPECT_EQ(LinesWith("不是图片"), 1u);
      } else {
        // A dropped image loses its address but keeps its tag and attribute.
        EXPECT_NE(ctx.record.description.find(attr + "\"\""), std::string::npos)
            << ctx.record.description;
      }
      // The simple route opens the second round, the one announced by the line about downloading
      // again.
      const bool retried = std::find(c.routesAsked.begin(), c.routesAsked.end(), "simple") !=
                           c.routesAsked.end();
      EXPECT_EQ(LinesWith("描述图片 1/1\r\n"), 1u);
      EXPECT_EQ(LinesWith("第:3/7 个宝贝 描述图片 字节集为0 正在重新下载 1/1\r\n"), retried ? 1u : 0u);
      // The line about a removed image belongs to the background pass; the image tag pass drops
      // the image without it.
      EXPECT_EQ(LinesWith("字节集为0 重新下载失败===已经删除图片 1/1\r\n"),
                (background && !kept && !c.noPicture) ? 1u : 0u);
    }
  }
}

TEST_F(DescriptionStepTest, BothPassesOverARealisticDescription) {
  host.settings.downloadDescriptionImages = true;
  const std::string a = "http://i/A.jpg";
  const std::string b = "http://i/b.png?w=1&amp;h=2";
  const std::string bg = "http://i/bg.jpg";
  routes.page[a] = {kJpg};
  routes.page["http://i/b.png?w=1&h=2"] = {kPng};
  routes.page[bg] = {kJpg};
  routes.page["HTTP://I/a.JPG"] = {kJpg};
  // Tag names in capitals match too, and the other attributes survive. The last image has its
  // address in single quotes, which the passes do not match: it is neither counted nor fetched.
  RunOn("<IMG SRC=\"" + a + "\" ALT=\"x\"><p>\n<img class=\"d\" src=\"" + b + "\"/>" +
        "<img src=\"HTTP://I/a.JPG\"></p><table background=\"" + bg + "\"><img src='//x/y.jpg'>");

  EXPECT_EQ(ctx.record.description,
            "<IMG SRC=\"" + Local(a, kJpg) + "\" ALT=\"x\"><p>\n<img class=\"d\" src=\"" +
                Local(b, kPng) + "\"/><img src=\"" + Local(a, kJpg) +
                "\"></p><table background=\"" + Local(bg, kJpg) + "\"><img src='//x/y.jpg'>");
  // The "&amp;" form names the file; the request went out with "&". The upper-case
  // copy of the first address went with the first replacement, yet as a match of
  // its own it is still fetched and stored under its own name.
  EXPECT_EQ(test::ReadFileBytes(ItemFolder() / (Md5Hex(b, true) + ".png")), kPng);
  EXPECT_TRUE(fs::exists(ItemFolder() / (Md5Hex("HTTP://I/a.JPG", true) + ".jpg")));
  EXPECT_EQ(routes.calls,
            (std::vector<std::string>{"page http://desc/1.html", "page " + a,
                                      "page http://i/b.png?w=1&h=2", "page HTTP://I/a.JPG",
                                      "page " + bg}));
  // Three image tags and one background; each pass counts on its own, hence 3/3 and 1/1 below.
  EXPECT_EQ(LinesWith("正在下载第:3/7 个宝贝 描述图片 "), 4u);
  EXPECT_EQ(LinesWith(" 描述图片 3/3\r\n"), 1u);
  EXPECT_EQ(LinesWith(" 描述图片 1/1\r\n"), 1u);
}

TEST_F(DescriptionStepTest, RepeatedImageIsFetchedOnce) {
  host.settings.downloadDescriptionImages = true;
  const std::string a = "http://i/same.jpg";
  routes.page[a] = {kJpg};
  RunOn("<img src=\"" + a + "\"><img src=\"" + a + "\">");
  const std::string local = Local(a, kJpg);
  EXPECT_EQ(ctx.record.description, "<img src=\"" + local + "\"><img src=\"" + local + "\">");
  EXPECT_EQ(routes.calls, (std::vector<std::string>{"page http://desc/1.html", "page " + a}));
  // Counted per occurrence, though the second one needed no request.
  EXPECT_EQ(LinesWith(" 描述图片 2/2\r\n"), 1u);
  EXPECT_EQ(fs::directory_iterator(ItemFolder())->path().filename(), Md5Hex(a, true) + ".jpg");
}

TEST_F(DescriptionStepTest, TitleOfRemovableCharactersUsesTheImageFolder) {
  host.settings.downloadDescriptionImages = true;
  // Nothing is left of this title, so the folder name is empty and the file goes straight into the
  // image folder.
  ctx.record.title = " ./\\:*?\"<>|%\t";
  routes.page["http://i/a.jpg"] = {kJpg};
  RunOn("<img src=\"http://i/a.jpg\">");
  const fs::path file = ctx.imageFolder / (Md5Hex("http://i/a.jpg", true) + ".jpg");
  EXPECT_EQ(test::ReadFileBytes(file), kJpg);
  EXPECT_EQ(ctx.record.description, "<img src=\"file://" + file.string() + "\">");
}

TEST_F(DescriptionStepTest, LargeDescriptionWithHundredsOfImages) {
  host.settings.downloadDescriptionImages = true;
  const std::string filler(10000, 'x');
  std::string html;
  for (int i = 0; i < 300; ++i) {
    const std::string url = "http://i/" + std::to_string(i) + ".jpg";
    routes.page[url] = {kJpg};
    html += "<p>" + filler + "</p><img src=\"" + url + "\">";
  }
  RunOn(html);
  // 300 paragraphs of 10000 bytes make 3,000,000, so the filler has survived next to the rewritten
  // addresses.
  EXPECT_GT(ctx.record.description.size(), 3'000'000u);
  EXPECT_EQ(ctx.record.description.find("http://i/"), std::string::npos);
  // The images have the same bytes but different addresses, and names come from the address, so
  // there are 300 files and not one.
  EXPECT_EQ(std::distance(fs::directory_iterator(ItemFolder()), fs::directory_iterator()), 300);
  EXPECT_EQ(LinesWith(" 描述图片 300/300\r\n"), 1u);
}

TEST_F(DescriptionStepTest, StopEndsTheImagesAtOnce) {
  host.settings.downloadDescriptionImages = true;
  std::string html;
  for (int i = 0; i < 50; ++i) {
    const std::string url = "http://i/" + std::to_string(i) + ".jpg";
    routes.page[url] = {kJpg};
    html += "<img src=\"" + url + "\">";
  }
  int imageCalls = 0;
  routes.onCall = [&] {
    if (++imageCalls == 4) cancel.Cancel();  // the description page, then three images
  };
  RunOn(html);
  // The token is cancelled inside the fourth call, which still returns its picture. No fifth
  // request follows, and the interrupted image does not go into the retry round.
  EXPECT_EQ(routes.calls.size(), 4u);
  EXPECT_EQ(LinesWith("正在重新下载"), 0u);
  EXPECT_EQ(LinesWith(" 描述图片 "), 3u);
}

}  // namespace
}  // namespace plexomar
