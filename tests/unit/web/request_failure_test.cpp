// The words a progress line gives each failure, and which of them are the
// limits' doing.
#include "web/request_failure.h"

#include <gtest/gtest.h>

namespace plexomar {
namespace {

TEST(RequestFailure, TextAndWhetherALimitGaveUp) {
  using enum RequestFailure;
  struct Case {
    RequestFailure failure;
    const char* text;
    bool givenUpOnLimit;
  };
  const Case cases[] = {
      {None, "", false},
      {TimedOut, "超时", true},
      {TooLarge, "回答过大", true},
      {Refused, "请求失败", false},
      {HostNotFound, "请求失败", false},
      {Cancelled, "已停止", false},
      {Other, "请求失败", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.failure));
    EXPECT_EQ(RequestFailureText(c.failure), c.text);
    EXPECT_EQ(GivenUpOnLimit(c.failure), c.givenUpOnLimit);
  }
}

}  // namespace
}  // namespace plexomar
