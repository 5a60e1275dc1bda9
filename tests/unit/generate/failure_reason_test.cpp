// Recognising the verification page and naming why an item was not written.
#include "generate/failure_reason.h"

#include <gtest/gtest.h>

#include "pages/item_page_reader.h"
#include "web/verification_page.h"

namespace plexomar {
namespace {

TEST(VerificationPage, RecognisedByItsOwnSignsNotByAWidgetNameAlone) {
  struct Case {
    const char* what;
    std::string page;
    bool verification;
  };
  const Case cases[] = {
      {"title", "<html><head><TITLE>security-X5</TITLE></head><body></body></html>", true},
      {"form target", "<form action=\"https://h/_____tmd_____/verify/?nc_token=1\"></form>", true},
      {"slider text", "<p>亲，小二正忙，滑动一下马上回来</p>", true},
      {"widget and cookie names", "<div id=\"nocaptcha\"></div><script>x5secdata</script>", true},
      {"a widget name alone", "<script src=\"//g/nocaptcha/1.js\"></script>的详细页面。", false},
      {"the cookie name alone", "<script>var x5sec=1</script>window.__INIT_DATA={}", false},
      {"an item page", "。这是纯棉T恤的详细页面。", false},
      {"nothing", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsVerificationPage(c.page), c.verification) << c.what;
}

TEST(FailureReason, NamesTheNetworkFailureOrTheStatus) {
  struct Case {
    RequestFailure failure;
    long status;
    std::string reason;
  };
  const Case cases[] = {
      {RequestFailure::None, 200, ""},
      {RequestFailure::None, 302, ""},
      {RequestFailure::None, 404, "HTTP 状态 404"},
      {RequestFailure::None, 503, "HTTP 状态 503"},
      {RequestFailure::TimedOut, 0, "网络超时"},
      {RequestFailure::Refused, 0, "连接被拒绝"},
      {RequestFailure::HostNotFound, 0, "找不到服务器"},
      {RequestFailure::Other, 0, "网络错误"},
  };
  for (const auto& c : cases) EXPECT_EQ(FailureReason::OfRequest(c.failure, c.status), c.reason);
}

// The item fails as "no known layout" by the same decision that picks its reader.
TEST(FailureReason, KnownLayoutsAreTheOldTitleSentenceAndTheCurrentDataBlobs) {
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
  tally.Add("ignored", 0);
  EXPECT_EQ(tally.Counts(),
            (std::vector<std::pair<std::string, int>>{
                {"网络超时", 2}, {"HTTP 状态 404", 1}, {"未生成（在验证页面处停止）", 3}}));
  EXPECT_EQ(tally.Text(), "网络超时 2 个；HTTP 状态 404 1 个；未生成（在验证页面处停止） 3 个");
}

}  // namespace
}  // namespace plexomar
