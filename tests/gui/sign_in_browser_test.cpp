#include "gui/sign_in_browser.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QWebEngineView>

#include "browser/cookie_bridge.h"
#include "fakesite/fake_site.h"
#include "shell_fixture.h"
#include "web/cookie_store.h"
#include "web/http_client.h"

namespace plexomar::ui::test {
namespace {

template <typename Pred>
bool WaitFor(Pred pred, int ms = 30000) {
  QElapsedTimer timer;
  timer.start();
  while (!pred()) {
    if (timer.elapsed() > ms) return false;
    QTest::qWait(50);
  }
  return true;
}

bool StoreHas(const std::string& name) {
  for (const auto& c : CookieStore::Instance().AllCookies())
    if (c.name == name) return true;
  return false;
}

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
  StoredCookie session{"127.0.0.1", false, "/", false, false, 0, "s", "1"};
  EXPECT_EQ(FromNetworkCookie(ToNetworkCookie(session)).expires, 0);
  EXPECT_FALSE(FromNetworkCookie(ToNetworkCookie(session)).includeSubdomains);
}

TEST_F(ShellTest, SignInCookiesReachTheRequestsAndBack) {
  fakesite::FakeSite site;
  site.Get("/signin", [](const fakesite::Request&, fakesite::Response& res) {
    res.set_header("Set-Cookie", "session_id=signed-in; Path=/");
    res.set_content("<html><body>signed in</body></html>", "text/html");
  });
  ASSERT_TRUE(site.Start());
  CookieStore::Instance().Clear();
  CookieStore::Instance().SetCookie("127.0.0.1", "before", "1");
  window();  // connects the browser to the store

  SignInBrowser browser(QUrl(QString::fromStdString(site.Url("/signin"))));
  EXPECT_EQ(browser.windowTitle(),
            QStringLiteral("浏览器（生成数据包前，登录一下，可以自动匹配属性）"));
  EXPECT_EQ(browser.size(), QSize(596, 471));
  EXPECT_EQ(browser.view()->objectName(), QStringLiteral("signInView"));
  browser.show();
  ASSERT_TRUE(WaitFor([] { return StoreHas("session_id"); }))
      << "the browser's cookie never reached the store";

  // The browser carried the program's cookie to the page.
  auto signIn = site.Requests();
  ASSERT_FALSE(signIn.empty());
  EXPECT_NE(signIn.front().Header("Cookie").find("before=1"), std::string::npos);

  // A later request of the web toolkit carries the browser's cookie.
  Fetch(PageRequest(site.Url("/echo")));
  auto echo = site.LastRequest();
  ASSERT_TRUE(echo);
  EXPECT_NE(echo->Header("Cookie").find("session_id=signed-in"), std::string::npos)
      << echo->Header("Cookie");
  browser.close();
}

}  // namespace
}  // namespace plexomar::ui::test
