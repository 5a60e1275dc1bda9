#include "gui/sign_in_browser.h"

#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include "gui/verification_browser.h"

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
  // Resizable, and the page's address in view: the user sees whose page it is.
  EXPECT_LT(browser.minimumSize().width(), browser.maximumSize().width());
  EXPECT_LT(browser.minimumSize().height(), browser.maximumSize().height());
  EXPECT_EQ(browser.addressLine()->text().toStdString(), site.Url("/signin"));
  EXPECT_TRUE(browser.addressLine()->isReadOnly());
  ASSERT_NE(browser.view(), nullptr);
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

// The window says the sign-in worked when the marketplace's sign-in cookie
// arrives or the page leaves the sign-in address; a page that only sets some
// cookie and stays is no sign-in, nor is the sign-in cookie of an earlier
// session that the program hands the browser as it opens.
TEST_F(ShellTest, SignInWindowSaysWhenTheSignInWorked) {
  struct Case {
    const char* what;
    const char* setCookie;
    const char* script;
    bool storeSignedInBefore;
    bool signedIn;
  };
  const Case cases[] = {
      {"the page leaves the sign-in address", "seen=1; Path=/",
       "<script>setTimeout(function(){location.href='/member/home';},50);</script>", false, true},
      {"the marketplace's sign-in cookie", "__cn_logon__=true; Path=/", "", false, true},
      {"a cookie that is no sign-in, on the sign-in page", "seen=1; Path=/", "", false, false},
      {"an earlier session's sign-in cookie", "seen=1; Path=/", "", true, false},
  };
  window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakesite::FakeSite site;
    site.Get("/member/signin.htm", [&c](const fakesite::Request&, fakesite::Response& res) {
      res.set_header("Set-Cookie", c.setCookie);
      res.set_content(std::string("<html><body>sign in") + c.script + "</body></html>", "text/html");
    });
    site.Get("/member/home", [](const fakesite::Request&, fakesite::Response& res) {
      res.set_content("<html><body>home</body></html>", "text/html");
    });
    ASSERT_TRUE(site.Start());
    CookieStore::Instance().Clear();
    if (c.storeSignedInBefore) CookieStore::Instance().SetCookie("127.0.0.1", "__cn_logon__", "true");
    SignInBrowser browser(QUrl(QString::fromStdString(site.Url("/member/signin.htm"))));
    auto* state = browser.findChild<QLabel*>(QStringLiteral("signInState"));
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->text().contains(QStringLiteral("登录成功")));
    browser.show();
    if (c.signedIn) {
      EXPECT_TRUE(WaitFor([&] { return browser.signedIn(); }));
      EXPECT_TRUE(state->text().contains(QStringLiteral("登录成功"))) << state->text().toStdString();
    } else {
      ASSERT_TRUE(WaitFor([] { return StoreHas("seen"); }));
      QTest::qWait(300);  // room for a wrong "signed in" to show
      EXPECT_FALSE(browser.signedIn());
    }
  }
}

// The verification window asks for more than a small or enlarged screen has:
// it takes what the screen gives, and its button stays inside.
TEST_F(ShellTest, VerificationWindowFitsTheScreenWithItsButton) {
  window();
  VerificationBrowser browser(QUrl(QStringLiteral("http://127.0.0.1:1/blocked")), &window());
  browser.show();
  QTest::qWait(20);
  const QRect area = browser.screen()->availableGeometry();
  EXPECT_TRUE(area.contains(browser.geometry())) << area.width() << "x" << area.height();
  auto* done = browser.findChild<QAbstractButton*>(QStringLiteral("验证完成"));
  ASSERT_NE(done, nullptr);
  const QRect button(done->mapTo(&browser, QPoint(0, 0)), done->size());
  EXPECT_TRUE(browser.rect().contains(button));
  EXPECT_EQ(browser.addressLine()->text(), QStringLiteral("http://127.0.0.1:1/blocked"));
  EXPECT_LT(browser.minimumSize().height(), browser.maximumSize().height());
}

}  // namespace
}  // namespace plexomar::ui::test
