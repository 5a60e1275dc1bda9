// TimedHttpFetch against the fake marketplace.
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

// The request works both ways: TimedHttpFetch reads the URL and headers from it, returns the body,
// and writes the response headers back into it. The echoed request shows what the site received.
TEST(TimedHttpFetch, GetSendsTheDefaultHeaders) {
  auto& site = SharedSite();
  TimedRequest request;
  request.url = site.Url("/echo/timed");
  // The fetch has to end this line itself, or the next header would run into the value and the
  // match on "1" would fail.
  request.extraHeaders = "X-A: 1";  // no CRLF at its end
  auto echo = ParseEcho(TimedHttpFetch(request));
  EXPECT_EQ(echo.requestLine, "GET /echo/timed HTTP/1.1");
  EXPECT_EQ(echo.Header("X-A"), "1");
  EXPECT_EQ(echo.Header("Accept"),
            "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
            "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*");
  EXPECT_EQ(echo.Header("Referer"), request.url);
  EXPECT_EQ(echo.Header("Accept-Language"), "zh-cn");
  EXPECT_EQ(echo.Header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  EXPECT_EQ(echo.HeaderCount("Content-Type"), 0u);
  EXPECT_NE(request.responseHeaders.find("HTTP/1.1 200"), std::string::npos);

  // A caller's header replaces the default of the same name in any letter case, so "accept" leaves
  // one Accept rather than two.
  TimedRequest own;
  own.url = site.Url("/echo");
  own.extraHeaders = "accept: text/html\r\nREFERER: http://r.example/\r\n";
  auto ownEcho = ParseEcho(TimedHttpFetch(own));
  EXPECT_EQ(ownEcho.HeaderCount("Accept"), 1u);
  EXPECT_EQ(ownEcho.Header("Referer"), "http://r.example/");
}

// The window's page loader tells the security check apart by where a page
// finally came from.
TEST(TimedHttpFetch, ReportsTheAddressAfterRedirects) {
  auto& site = SharedSite();
  fakesite::Knobs moved;
  moved.redirectTo = site.Url("/echo/there");
  site.SetPathKnobs("/moved", moved);
  TimedRequest request;
  request.url = site.Url("/moved");
  const std::string body = TimedHttpFetch(request);
  // The site is shared by the whole test program, so the redirect is removed before the checks and
  // cannot reach a later test.
  site.ClearKnobs();
  EXPECT_EQ(ParseEcho(body).requestLine, "GET /echo/there HTTP/1.1");
  EXPECT_EQ(request.finalUrl, site.Url("/echo/there"));
}

TEST(TimedHttpFetch, PostAndOtherVerbs) {
  auto& site = SharedSite();
  TimedRequest post;
  post.url = site.Url("/echo");
  post.method = "POST";
  post.body = "a=1&b=2";
  auto echo = ParseEcho(TimedHttpFetch(post));
  EXPECT_EQ(echo.requestLine, "POST /echo HTTP/1.1");
  EXPECT_EQ(echo.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(echo.Header("Content-Length"), "7");
  EXPECT_EQ(echo.body, "a=1&b=2");

  // A POST without a body is still sent with a length of 0, but it gets no form Content-Type.
  TimedRequest empty;
  empty.url = site.Url("/echo");
  empty.method = "POST";
  auto emptyEcho = ParseEcho(TimedHttpFetch(empty));
  EXPECT_EQ(emptyEcho.requestLine, "POST /echo HTTP/1.1");
  EXPECT_EQ(emptyEcho.HeaderCount("Content-Type"), 0u);
  EXPECT_EQ(emptyEcho.Header("Content-Length"), "0");

  // The method is matched by exact case, so "get" is refused like PUT and DELETE. The unchanged
  // count shows that no request reached the site.
  for (const char* verb : {"PUT", "get", "DELETE"}) {
    SCOPED_TRACE(verb);
    auto before = site.RequestCount();
    TimedRequest other;
    other.url = site.Url("/echo");
    other.method = verb;
    EXPECT_EQ(TimedHttpFetch(other), "");
    EXPECT_EQ(site.RequestCount(), before);
  }
}

TEST(TimedHttpFetch, LimitCancelAndBadAddresses) {
  auto& site = SharedSite();
  TimedRequest silent;
  silent.url = site.Url("/never");
  silent.timeLimitSeconds = 1;
  // A marker value: when the time limit runs out, the caller's field keeps what it held and is not
  // cleared.
  silent.responseHeaders = "untouched";
  EXPECT_EQ(TimedHttpFetch(silent), "");
  EXPECT_EQ(silent.responseHeaders, "untouched");

  // The token is cancelled before the fetch begins. The request holds only a pointer, so the token
  // must outlive the call.
  CancelToken token;
  token.Cancel();
  TimedRequest cancelled;
  cancelled.url = site.Url("/echo");
  cancelled.cancel = &token;
  EXPECT_EQ(TimedHttpFetch(cancelled), "");

  // https is taken like http: a plain-HTTP server fails the handshake, and
  // nothing is sent in clear.
  for (std::string url : {std::string("https://127.0.0.1:") + std::to_string(site.port()) + "/echo",
                          std::string("http://"), std::string("")}) {
    SCOPED_TRACE(url);
    TimedRequest bad;
    bad.url = url;
    bad.timeLimitSeconds = 5;
    EXPECT_EQ(TimedHttpFetch(bad), "");
  }
}

TEST(TimedHttpFetch, KeepsTheHostsEventsFlowing) {
  std::atomic<int> pumped{0};
  // The pump captures a local counter by reference, so it must be unset before the test returns.
  SetEventPump([&] { ++pumped; });
  TimedRequest request;
  request.url = SharedSite().Url("/echo?fake_delay_ms=300");
  request.keepMessagesFlowing = true;
  EXPECT_FALSE(TimedHttpFetch(request).empty());
  EXPECT_GT(pumped.load(), 0);

  int before = pumped.load();
  // keepMessagesFlowing is left at its default here, so the pump must stay still during the 100 ms
  // wait.
  TimedRequest quiet;
  quiet.url = SharedSite().Url("/echo?fake_delay_ms=100");
  TimedHttpFetch(quiet);
  EXPECT_EQ(pumped.load(), before);
  SetEventPump(nullptr);
}

TEST(TimedHttpFetch, CookiesAndTheStore) {
  auto& site = SharedSite();
  CookieStore::Instance().SetCookie("127.0.0.1", "timedstore", "1");

  TimedRequest own;
  // Decoded, this asks the site to set "t1=1; path=/" and "del=; path=/". A cookie with an empty
  // value is left out of responseCookies, so just t1=1 remains.
  own.url = site.Url("/cookies?set=t1%3D1%3B%20path%3D%2F&set=del%3D%3B%20path%3D%2F");
  own.cookies = "mine=2";
  TimedHttpFetch(own);
  EXPECT_EQ(site.LastRequest()->Header("Cookie"), "mine=2");  // store not consulted
  EXPECT_EQ(own.responseCookies, "t1=1");
  EXPECT_EQ(BrowserCookies("127.0.0.1", "t1"), "");  // nor written

  TimedRequest storing;
  storing.url = site.Url("/cookies?set=t2%3D2%3B%20path%3D%2F");
  storing.cookies = "mine=2";
  // With this flag the response's cookies reach the store even though the request brings its own.
  storing.storeCookies = true;
  TimedHttpFetch(storing);
  EXPECT_EQ(BrowserCookies("127.0.0.1", "t2"), "t2=2");

  TimedRequest plain;
  plain.url = site.Url("/echo");
  auto echo = ParseEcho(TimedHttpFetch(plain));
  // Without cookies of its own, the request sends the store's. Others such as t2 may be sent too,
  // hence a search, not an exact match.
  EXPECT_NE(echo.Header("Cookie").find("timedstore=1"), std::string::npos);
}

}  // namespace
}  // namespace plexomar
