// The timed request against the fake marketplace.
#include <gtest/gtest.h>

#include <atomic>

#include "web/cookie_jar.h"
#include "web/cookie_store.h"
#include "web/http_client.h"
#include "web/network_settings.h"
#include "web_test_site.h"

namespace plexomar {
namespace {

using fakesite::ParseEcho;
using test::SharedSite;

// TimedRequest builds a Request that already carries the defaults checked here, and the caller may
// change its fields before Fetch. Results come back in a separate RequestOutcome, so the request
// can also be a temporary.
TEST(TimedRequest, GetSendsTheDefaultHeaders) {
  auto& site = SharedSite();
  Request request = TimedRequest(site.Url("/echo/timed"));
  request.headers = "X-A: 1";  // no CRLF at its end
  const RequestOutcome answer = Fetch(request);
  auto echo = ParseEcho(answer.body);
  EXPECT_EQ(echo.requestLine, "GET /echo/timed HTTP/1.1");
  EXPECT_EQ(echo.Header("X-A"), "1");
  EXPECT_EQ(echo.Header("Accept"),
            "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
            "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*");
  // No Referer was given, so the request's own URL is sent in its place.
  EXPECT_EQ(echo.Header("Referer"), request.url);
  EXPECT_EQ(echo.Header("Accept-Language"), "zh-cn");
  EXPECT_EQ(echo.Header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  EXPECT_EQ(echo.HeaderCount("Content-Type"), 0u);
  EXPECT_NE(answer.headers.find("HTTP/1.1 200"), std::string::npos);

  // Headers set by the caller win over the defaults, and names are compared without regard to
  // case: one Accept arrives, and the Referer is the caller's.
  Request own = TimedRequest(site.Url("/echo"));
  own.headers = "accept: text/html\r\nREFERER: http://r.example/\r\n";
  auto ownEcho = ParseEcho(Fetch(own).body);
  EXPECT_EQ(ownEcho.HeaderCount("Accept"), 1u);
  EXPECT_EQ(ownEcho.Header("Referer"), "http://r.example/");
}

// The window's page loader tells the security check apart by where a page
// finally came from.
TEST(TimedRequest, ReportsTheAddressAfterRedirects) {
  auto& site = SharedSite();
  fakesite::Knobs moved;
  moved.redirectTo = site.Url("/echo/there");
  site.SetPathKnobs("/moved", moved);
  const RequestOutcome answer = Fetch(TimedRequest(site.Url("/moved")));
  // Knobs stay on the shared site until cleared, so this comes before the checks and later tests
  // start without the redirect.
  site.ClearKnobs();
  EXPECT_EQ(ParseEcho(answer.body).requestLine, "GET /echo/there HTTP/1.1");
  EXPECT_EQ(answer.finalUrl, site.Url("/echo/there"));
}

TEST(TimedRequest, PostAndOtherVerbs) {
  auto& site = SharedSite();
  Request post = TimedRequest(site.Url("/echo"));
  post.method = Method::Post;
  post.body = "a=1&b=2";
  auto echo = ParseEcho(Fetch(post).body);
  EXPECT_EQ(echo.requestLine, "POST /echo HTTP/1.1");
  EXPECT_EQ(echo.Header("Content-Type"), "application/x-www-form-urlencoded");
  // The length is counted from the body: "a=1&b=2" is 7 bytes.
  EXPECT_EQ(echo.Header("Content-Length"), "7");
  EXPECT_EQ(echo.body, "a=1&b=2");

  // An empty body still needs its Content-Length of 0, while the form Content-Type is sent just
  // when there is a body.
  Request empty = TimedRequest(site.Url("/echo"));
  empty.method = Method::Post;
  auto emptyEcho = ParseEcho(Fetch(empty).body);
  EXPECT_EQ(emptyEcho.requestLine, "POST /echo HTTP/1.1");
  EXPECT_EQ(emptyEcho.HeaderCount("Content-Type"), 0u);
  EXPECT_EQ(emptyEcho.Header("Content-Length"), "0");

  // A timed request is limited to GET and POST among the verbs tried here. The others fail as
  // Other, and the request count shows that the site was never contacted.
  for (Method verb : {Method::Put, Method::Head, Method::Delete}) {
    SCOPED_TRACE(static_cast<int>(verb));
    auto before = site.RequestCount();
    Request other = TimedRequest(site.Url("/echo"));
    other.method = verb;
    const RequestOutcome answer = Fetch(other);
    EXPECT_EQ(answer.body, "");
    EXPECT_EQ(answer.failure, RequestFailure::Other);
    EXPECT_EQ(site.RequestCount(), before);
  }
}

TEST(TimedRequest, LimitCancelAndBadAddresses) {
  auto& site = SharedSite();
  // The second argument is the time limit. When it runs out, the outcome holds no body or headers,
  // and TimedOut tells this apart from a refused verb, which gives Other.
  const RequestOutcome silent = Fetch(TimedRequest(site.Url("/never"), 1));
  EXPECT_EQ(silent.body, "");
  EXPECT_EQ(silent.headers, "");
  EXPECT_EQ(silent.failure, RequestFailure::TimedOut);

  CancelToken token;
  token.Cancel();
  Request cancelled = TimedRequest(site.Url("/echo"));
  // The request keeps a pointer to the token, so the token has to live until Fetch returns.
  cancelled.cancel = &token;
  EXPECT_EQ(Fetch(cancelled).body, "");

  // https is taken like http: a plain-HTTP server fails the handshake, and
  // nothing is sent in clear.
  for (std::string url : {std::string("https://127.0.0.1:") + std::to_string(site.port()) + "/echo",
                          std::string("http://"), std::string("")}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(Fetch(TimedRequest(url, 5)).body, "");
  }
}

TEST(TimedRequest, KeepsTheHostsEventsFlowing) {
  std::atomic<int> pumped{0};
  SetEventPump([&] { ++pumped; });
  // The site holds its answer back for 300 ms, which gives the pump time to run while Fetch waits.
  Request request = TimedRequest(SharedSite().Url("/echo?fake_delay_ms=300"));
  request.keepEventsFlowing = true;
  EXPECT_FALSE(Fetch(request).body.empty());
  EXPECT_GT(pumped.load(), 0);

  // The counter is compared with its earlier value, not with zero, because the first fetch has
  // already raised it.
  int before = pumped.load();
  Fetch(TimedRequest(SharedSite().Url("/echo?fake_delay_ms=100")));
  EXPECT_EQ(pumped.load(), before);
  // The pump refers to the local counter, so it must not stay set after this test.
  SetEventPump(nullptr);
}

TEST(TimedRequest, CookiesAndTheStore) {
  auto& site = SharedSite();
  CookieStore::Instance().SetCookie("127.0.0.1", "timedstore", "1");

  Request own =
      TimedRequest(site.Url("/cookies?set=t1%3D1%3B%20path%3D%2F&set=del%3D%3B%20path%3D%2F"));
  own.cookies = "mine=2";
  // Turning the store off works in both directions: its cookies are not sent, and t1 from the
  // response is not saved. The outcome still reports t1, but drops del, whose value is empty.
  own.useCookieStore = false;
  const RequestOutcome ownAnswer = Fetch(own);
  EXPECT_EQ(site.LastRequest()->Header("Cookie"), "mine=2");  // store not consulted
  EXPECT_EQ(ownAnswer.cookies, "t1=1");
  EXPECT_EQ(BrowserCookies("127.0.0.1", "t1"), "");  // nor written

  // useCookieStore is left at its default, so t2 is saved although the request has cookies of its
  // own.
  Request storing = TimedRequest(site.Url("/cookies?set=t2%3D2%3B%20path%3D%2F"));
  storing.cookies = "mine=2";
  Fetch(storing);
  EXPECT_EQ(BrowserCookies("127.0.0.1", "t2"), "t2=2");

  auto echo = ParseEcho(Fetch(TimedRequest(site.Url("/echo"))).body);
  EXPECT_NE(echo.Header("Cookie").find("timedstore=1"), std::string::npos);
}

}  // namespace
}  // namespace plexomar
