// Recognising the verification page and naming why an item was not written.
#include "generate/failure_reason.h"

#include <gtest/gtest.h>

#include "pages/item_page_reader.h"
#include "support/test_support.h"
#include "web/verification_page.h"

namespace plexomar {
namespace {

TEST(VerificationPage, RecognisedByWhatMakesItThatPage) {
  struct Case {
    const char* what;
    std::string page;
    bool verification;
  };
  // Where a marker stands decides, not that it occurs. security-X5 counts in the title but not in
  // a script, and the slider box counts as the first thing in the body but not nested in the
  // content. The check's address counts as a form target, not as a script string.
  const Case cases[] = {
      {"title", "<html><head><TITLE>security-X5</TITLE></head><body></body></html>", true},
      {"form target", "<form action=\"https://h/_____tmd_____/verify/?nc_token=1\"></form>", true},
      {"slider box as the body",
       "<html><body>\n <div id=\"nocaptcha\" class=\"nc-container\"></div></body></html>", true},
      {"the check's address in a script",
       "<script>var u='/_____tmd_____/punish'</script><body><p>货品</p></body>", false},
      {"widget script and cookie name", "<script src=\"//g/nocaptcha/nc.js\"></script>x5secdata",
       false},
      {"slider box inside the content",
       "<body><div class=\"od\"><div id=\"nocaptcha\"></div></div>x5sec</body>", false},
      {"security-X5 outside the title", "<title>T恤</title><script>'security-X5'</script>", false},
      {"an item page", "。这是纯棉T恤的详细页面。", false},
      {"nothing", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsVerificationPage(c.page), c.verification) << c.what;
}

// Real pages of both layouts load the slider's script for their sign-in
// dialogs and carry the cookie's name; none of them is the check.
TEST(VerificationPage, OrdinaryPagesWithTheSlidersScriptsAreNotBlocked) {
  const std::string scripts =
      "<script src=\"//g.alicdn.com/sd/nocaptcha/nc.js\"></script>"
      "<script>window.x5secdata='';var nc=new noCaptcha({renderTo:'#nocaptcha'});</script>";
  const auto dir = test::TestDataDir() / "generate";
  for (const auto& file : {dir / "offer" / "1001.html", dir / "offer" / "1005.html",
                           dir / "current" / "offer-775610063728-initdata-2025.html",
                           dir / "current" / "offer-823801520021-context-2024.html"}) {
    std::string page = test::ReadFileBytes(file);
    // An empty page also passes as no verification page, so without this stop an empty read would
    // let the test succeed while checking nothing.
    ASSERT_FALSE(page.empty()) << file;
    EXPECT_FALSE(IsVerificationPage(page)) << file;
    const std::size_t body = page.find("<body");
    // The scripts go directly behind the body tag, the place where a slider box would mark the
    // page as the check. With no body tag they go to the front; a tag without its closing bracket
    // gives the same, since npos + 1 wraps to 0.
    const std::size_t at = body == std::string::npos ? 0 : page.find('>', body) + 1;
    page.insert(at, scripts);
    // Searched after the first insertion, so the offset fits the changed page.
    const std::size_t head = page.find("</head>");
    page.insert(head == std::string::npos ? 0 : head, scripts);
    EXPECT_FALSE(IsVerificationPage(page)) << file;
  }
}

TEST(FailureReason, NamesTheNetworkFailureOrTheStatus) {
  struct Case {
    RequestFailure failure;
    long status;
    std::string reason;
  };
  // A network failure outranks the status: TooLarge with status 200 still gives its own reason.
  // With no failure, 200 and 302 give none, 404 and 410 share one text, and 503 is reported by its
  // number.
  const Case cases[] = {
      {RequestFailure::None, 200, ""},
      {RequestFailure::None, 302, ""},
      {RequestFailure::None, 404, "宝贝不存在或已下架"},
      {RequestFailure::None, 410, "宝贝不存在或已下架"},
      {RequestFailure::None, 503, "HTTP 状态 503"},
      {RequestFailure::TimedOut, 0, "网络超时"},
      {RequestFailure::Refused, 0, "连接被拒绝"},
      {RequestFailure::HostNotFound, 0, "找不到服务器"},
      {RequestFailure::Other, 0, "网络错误"},
      {RequestFailure::TooLarge, 200, "回答过大"},
      {RequestFailure::Cancelled, 0, ""},  // a stopped run fails no item
  };
  for (const auto& c : cases) EXPECT_EQ(FailureReason::OfRequest(c.failure, c.status), c.reason);
}

// The item fails as "no known layout" by the same decision that picks its reader.
TEST(FailureReason, KnownLayoutsAreTheOldTitleSentenceAndTheCurrentDataBlobs) {
  // The older layout is known by a sentence in its text, the other two by the script variable they
  // assign. JSON-like data alone, as in the last page, selects no reader.
  EXPECT_EQ(DetectItemPageLayout("阿里巴巴。这是T恤的详细页面。欢迎"), ItemPageLayout::Older);
  EXPECT_EQ(DetectItemPageLayout("<script>window.context=(function(){})</script>"),
            ItemPageLayout::Context);
  EXPECT_EQ(DetectItemPageLayout("<script>window.__INIT_DATA={\"a\":1}</script>"),
            ItemPageLayout::InitData);
  EXPECT_EQ(DetectItemPageLayout("<title>没有标记的页面</title>{\"max\":\"10\"}"),
            ItemPageLayout::None);
}

TEST(FailureReason, TallyKeepsFirstSeenOrderAndAddsUp) {
  FailureReason::Tally tally;
  tally.Add("网络超时");
  tally.Add("HTTP 状态 404");
  tally.Add("网络超时");
  tally.Add("未生成（在验证页面处停止）", 3);
  // A count of zero must not create an entry, or the reason would show up in both results below.
  tally.Add("ignored", 0);
  // A repeated reason adds to its first entry instead of moving: the two single adds of 网络超时 make
  // 2 and stay in front, although the second came after the 404.
  EXPECT_EQ(tally.Counts(),
            (std::vector<std::pair<std::string, int>>{
                {"网络超时", 2}, {"HTTP 状态 404", 1}, {"未生成（在验证页面处停止）", 3}}));
  EXPECT_EQ(tally.Text(), "网络超时 2 个；HTTP 状态 404 1 个；未生成（在验证页面处停止） 3 个");
}

}  // namespace
}  // namespace plexomar
