// The scriptable and the simple client against the fake marketplace.
#include <gtest/gtest.h>

#include "web/client_timeouts.h"
#include "web/cookie_jar.h"
#include "web/cookie_store.h"
#include "web/http_client.h"
#include "web/network_settings.h"
#include "web/request_forms.h"
#include "web_test_site.h"

namespace plexomar {
namespace {

using fakesite::ParseEcho;
using test::SharedSite;

TEST(ClientTimeouts, SecondsToMilliseconds) {
  struct Case {
    int seconds;
    bool set;
    long ms;
  };
  // Zero and -7 fall back to 15 seconds, while -1 alone leaves the times unset. Other values are
  // multiplied by 1000, so 20 gives 20000.
  const Case fetchCases[] = {
      {0, true, 15000}, {20, true, 20000}, {-1, false, 0}, {-7, true, 15000}, {1, true, 1000}};
  for (const auto& c : fetchCases) {
    SCOPED_TRACE(c.seconds);
    auto t = ScriptedTimeouts(c.seconds);
    EXPECT_EQ(t.set, c.set);
    // With nothing set, the milliseconds have no agreed value and the 0 in that row is not
    // compared.
    if (!c.set) continue;
    EXPECT_EQ(t.resolveMs, c.ms);
    EXPECT_EQ(t.connectMs, c.ms);
    EXPECT_EQ(t.sendMs, c.ms);
    EXPECT_EQ(t.receiveMs, c.ms);
  }
  EXPECT_EQ(SimpleTimeouts(0).receiveMs, 15000);
  // Here -1 means the 15 second default, unlike in ScriptedTimeouts.
  EXPECT_EQ(SimpleTimeouts(-1).receiveMs, 15000);
  EXPECT_EQ(SimpleTimeouts(3).connectMs, 3000);
}

TEST(ScriptedRequest, SendsEachHeaderLineAndTheDefaults) {
  auto& site = SharedSite();
  Request request = ScriptedRequest(site.Url("/echo/com"));
  request.headers = "X-A: 1\r\nX-B: 2";
  request.cookies = "k=v";
  RequestOutcome answer = Fetch(request);
  auto echo = ParseEcho(answer.body);
  // The caller's lines come first and the defaults follow in a fixed order, with the request's own
  // address as Referer. Cookies are not part of this text, yet they arrive as a header, as the
  // echo shows below.
  EXPECT_EQ(
      web_detail::CompletedHeaders(request),
      "X-A: 1\r\nX-B: 2\r\nAccept: */*\r\nReferer: " + request.url +
          "\r\nAccept-Language: zh-cn\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT "
          "6.1)\r\nContent-Type: application/x-www-form-urlencoded");
  EXPECT_EQ(echo.Header("X-A"), "1");
  EXPECT_EQ(echo.Header("X-B"), "2");
  EXPECT_EQ(echo.Header("Accept"), "*/*");
  EXPECT_EQ(echo.Header("Referer"), request.url);
  EXPECT_EQ(echo.Header("Accept-Language"), "zh-cn");
  EXPECT_EQ(echo.Header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
  EXPECT_EQ(echo.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(echo.Header("Cookie"), "k=v");
  EXPECT_EQ(answer.status, 200);

  // A header set twice keeps its last value, as one line.
  Request twice = ScriptedRequest(site.Url("/echo"));
  // The names differ only in case and must count as the same header.
  twice.headers = "X-A: 1\r\nx-a: 2";
  auto again = ParseEcho(Fetch(twice).body);
  EXPECT_EQ(again.HeaderCount("X-A"), 1u);
  EXPECT_EQ(again.Header("X-A"), "2");
}

TEST(ScriptedRequest, StatusHeadersAndCookies) {
  auto& site = SharedSite();
  // Puts a cookie for this host in the program-wide store, so the Cookie check below would fail if
  // the request drew on it. The test does not remove it afterwards.
  CookieStore::Instance().SetCookie("127.0.0.1", "fromstore", "1");
  // The first set value decodes to b=3; path=/ and the second to c=4. The 404 shows that headers
  // and cookies are read from an error answer too.
  Request request =
      ScriptedRequest(site.Url("/cookies?set=b%3D3%3B%20path%3D%2F&set=c%3D4&fake_status=404"));
  request.method = Method::Post;
  request.body = "form=1";
  request.cookies = "a=1; b=2";
  const RequestOutcome answer = Fetch(request);
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(answer.headers.rfind("HTTP/", 0), std::string::npos);  // no status line
  EXPECT_NE(answer.headers.find("Set-Cookie: b=3; path=/"), std::string::npos);
  // Only name and value are kept; the path attribute is dropped.
  EXPECT_EQ(answer.cookies, "b=3; c=4");
  std::string jar = request.cookies;
  // The new cookies come first and the untouched old ones follow. b=3 replaces b=2, and a=1 moves
  // to the end.
  MergeCookies(jar, answer.cookies);
  EXPECT_EQ(jar, "b=3; c=4; a=1");
  // Taken before the redirect request below, so it describes the POST.
  auto sent = site.LastRequest();
  EXPECT_EQ(sent->method, "POST");
  EXPECT_EQ(sent->body, "form=1");
  EXPECT_EQ(sent->Header("Cookie"), "a=1; b=2");  // the program's store stays out

  Request noFollow = ScriptedRequest(site.Url("/redirect/1"));
  // With following off, the redirect answer itself is the result.
  noFollow.followRedirects = false;
  EXPECT_EQ(Fetch(noFollow).status, 302);
}

TEST(ScriptedRequest, TimeOutEndsASilentServer) {
  // The second argument is the time limit in seconds. When it runs out there is no HTTP status, so
  // status stays 0 and failure carries the reason.
  const RequestOutcome answer = Fetch(ScriptedRequest(SharedSite().Url("/never"), 1));
  EXPECT_EQ(answer.body, "");
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.failure, RequestFailure::TimedOut);
}

// What a failed item's reason line names: the kind of network failure, or
// none when an answer came (whatever its status).
TEST(ScriptedRequest, SaysWhyNoAnswerCame) {
  // A port that was just free: nothing listens there.
  fakesite::FakeSite closed;
  ASSERT_TRUE(closed.Start());
  // The address is built while the server is up. Once it stops, connecting there is refused.
  const std::string refusedUrl = closed.Url("/offer/1.html");
  closed.Stop();
  struct Case {
    std::string url;
    RequestFailure failure;
    long status;
  };
  // A 404 is still an answer, so its failure is None.
  const Case cases[] = {
      {SharedSite().Url("/status/404"), RequestFailure::None, 404},
      {SharedSite().Url("/echo"), RequestFailure::None, 200},
      {refusedUrl, RequestFailure::Refused, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const RequestOutcome answer = Fetch(ScriptedRequest(c.url, 5));
    EXPECT_EQ(answer.failure, c.failure);
    EXPECT_EQ(answer.status, c.status);
  }
}

TEST(SimpleRequest, SendsReferrerAndTheFixedHeaders) {
  auto& site = SharedSite();
  Request request = SimpleRequest(site.Url("/echo/get"));
  request.cookies = "s=1";
  auto echo = ParseEcho(Fetch(request).body);
  EXPECT_EQ(echo.requestLine, "GET /echo/get HTTP/1.1");
  // This client sends its own address under the spelling Referrer, and the next check makes sure
  // the standard Referer is absent.
  EXPECT_EQ(echo.Header("Referrer"), request.url);
  EXPECT_EQ(echo.HeaderCount("Referer"), 0u);
  EXPECT_EQ(echo.Header("Accept"),
            "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
            "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*");
  EXPECT_EQ(echo.Header("Accept-Language"), "zh-cn");
  EXPECT_EQ(echo.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(echo.Header("Cookie"), "s=1");

  Request put = SimpleRequest(site.Url("/echo"));
  put.method = Method::Put;
  put.body = "x=1";
  // A Referrer line from the caller replaces the default one, so the server sees exactly one.
  put.headers = "Referrer: http://from.example/";
  auto putEcho = ParseEcho(Fetch(put).body);
  EXPECT_EQ(putEcho.requestLine, "PUT /echo HTTP/1.1");
  EXPECT_EQ(putEcho.body, "x=1");
  EXPECT_EQ(putEcho.Header("Referrer"), "http://from.example/");
  EXPECT_EQ(putEcho.HeaderCount("Referrer"), 1u);
}

TEST(SimpleRequest, ResponseCookiesSkipDeletions) {
  auto& site = SharedSite();
  // Decoded, the three cookies are a=1, an empty gone, and b=2. The empty value is what counts as
  // a deletion.
  const std::string url =
      site.Url("/cookies?set=a%3D1%3B%20path%3D%2F&set=gone%3D%3B%20path%3D%2F&set=b%3D2");
  EXPECT_EQ(Fetch(SimpleRequest(url)).cookies, "a=1; b=2");
  // The page request passes a deletion on.
  Request page = PageRequest(url);
  // Keeps the program-wide store out, so the cookies come from this answer alone.
  page.useCookieStore = false;
  EXPECT_EQ(Fetch(page).cookies, "a=1; gone=; b=2");
}

}  // namespace
}  // namespace plexomar
