/*
 * Sends a persistent and a session cookie through the conversion to Qt's form and back, and checks
 * that the fields compared come back unchanged.
 */
#include "browser/cookie_bridge.h"

#include <gtest/gtest.h>

namespace plexomar::browser {
namespace {

TEST(CookieBridge, CookieFieldsSurviveTheTrip) {
  StoredCookie c{"shop.example", true, "/p", true, true, 2000000000, "sid", "a b=c"};
  StoredCookie back = FromNetworkCookie(ToNetworkCookie(c));
  EXPECT_EQ(back.domain, c.domain);
  EXPECT_EQ(back.includeSubdomains, c.includeSubdomains);
  EXPECT_EQ(back.path, c.path);
  EXPECT_EQ(back.secure, c.secure);
  EXPECT_EQ(back.httpOnly, c.httpOnly);
  EXPECT_EQ(back.expires, c.expires);
  EXPECT_EQ(back.name, c.name);
  EXPECT_EQ(back.value, c.value);
  // An expiry of 0 has to come back as 0, and a host-only cookie must not widen to subdomains.
  StoredCookie session{"127.0.0.1", false, "/", false, false, 0, "s", "1"};
  EXPECT_EQ(FromNetworkCookie(ToNetworkCookie(session)).expires, 0);
  EXPECT_FALSE(FromNetworkCookie(ToNetworkCookie(session)).includeSubdomains);
}

}  // namespace
}  // namespace plexomar::browser
