// ComHttpFetch and ComHttpGet against the fake marketplace.
#include <gtest/gtest.h>

#include "web/com_timeouts.h"
#include "web/cookie_store.h"
#include "web/http_client.h"
#include "web/network_settings.h"
#include "web_test_site.h"

namespace plexomar {
namespace {

using fakesite::ParseEcho;
using test::SharedSite;

TEST(ComTimeouts, SecondsToMilliseconds) {
  struct Case {
    int seconds;
    bool set;
    long ms;
  };
  // The default of 15000 covers both 0 and -7. Only -1 means that no times are set; the rest are
  // seconds times 1000.
  const Case fetchCases[] = {
      {0, true, 15000}, {20, true, 20000}, {-1, false, 0}, {-7, true, 15000}, {1, true, 1000}};
  for (const auto& c : fetchCases) {
    SCOPED_TRACE(c.seconds);
    auto t = ComFetchTimeouts(c.seconds);
    EXPECT_EQ(t.set, c.set);
    // The -1 row ends here, because its milliseconds are not meaningful.
    if (!c.set) continue;
    EXPECT_EQ(t.resolveMs, c.ms);
    EXPECT_EQ(t.connectMs, c.ms);
    EXPECT_EQ(t.sendMs, c.ms);
    EXPECT_EQ(t.receiveMs, c.ms);
  }
  EXPECT_EQ(ComGetTimeouts(0).receiveMs, 15000);
  // For ComGetTimeouts, -1 is no special case and gives the default like 0.
  EXPECT_EQ(ComGetTimeouts(-1).receiveMs, 15000);
  EXPECT_EQ(ComGetTimeouts(3).connectMs, 3000);
}

TEST(ComHttpFetch, SendsEachHeaderLineAndTheDefaults) {
  auto& site = SharedSite();
  ComRequest request;
  request.url = site.Url("/echo/com");
  request.extraHeaders = "X-A: 1\r\nX-B: 2";
  request.cookies = "k=v";
  // The call returns the body and writes everything else back into the request, so the same object
  // holds input and results.
  auto echo = ParseEcho(ComHttpFetch(request));
  // The header field has been completed in place: the two given lines, then the defaults in this
  // order. The cookies stay out of it and travel as a separate header.
  EXPECT_EQ(
      request.extraHeaders,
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
  EXPECT_EQ(request.status, 200);

  // A header set twice keeps its last value, as one line.
  ComRequest twice;
  // A new request, since the first one now carries the completed headers.
  twice.url = site.Url("/echo");
  twice.extraHeaders = "X-A: 1\r\nx-a: 2";
  auto again = ParseEcho(ComHttpFetch(twice));
  // x-a and X-A are one name, so the later value replaces the earlier one.
  EXPECT_EQ(again.HeaderCount("X-A"), 1u);
  EXPECT_EQ(again.Header("X-A"), "2");
}

TEST(ComHttpFetch, StatusHeadersAndMergedCookies) {
  auto& site = SharedSite();
  // A marker in the program-wide store: it would turn up in the Cookie header checked below if
  // this call used the store. It stays there after the test.
  CookieStore::Instance().SetCookie("127.0.0.1", "fromstore", "1");
  ComRequest request;
  // Decoded, the answer sets b=3 with a path, and c=4, under a 404 status. All of it must be read
  // despite the error.
  request.url = site.Url("/cookies?set=b%3D3%3B%20path%3D%2F&set=c%3D4&fake_status=404");
  // The method is a number here, and the server sees 1 as POST.
  request.method = 1;
  request.body = "form=1";
  request.cookies = "a=1; b=2";
  ComHttpFetch(request);
  EXPECT_EQ(request.status, 404);
  EXPECT_EQ(request.responseHeaders.rfind("HTTP/", 0), std::string::npos);  // no status line
  EXPECT_NE(request.responseHeaders.find("Set-Cookie: b=3; path=/"), std::string::npos);
  EXPECT_EQ(request.responseCookies, "b=3; c=4");
  // The field that supplied the sent cookies now holds the merge: b=3 has replaced b=2, and the
  // untouched a=1 follows the new ones.
  EXPECT_EQ(request.cookies, "b=3; c=4; a=1");
  // Fetched before the redirect request, while the POST is still the latest.
  auto sent = site.LastRequest();
  EXPECT_EQ(sent->method, "POST");
  EXPECT_EQ(sent->body, "form=1");
  EXPECT_EQ(sent->Header("Cookie"), "a=1; b=2");  // the program's store stays out

  ComRequest noFollow;
  noFollow.url = site.Url("/redirect/1");
  // The 302 is reported as it came instead of the page it points to.
  noFollow.noRedirect = true;
  ComHttpFetch(noFollow);
  EXPECT_EQ(noFollow.status, 302);
}

TEST(ComHttpFetch, TimeOutEndsASilentServer) {
  ComRequest request;
  request.url = SharedSite().Url("/never");
  // One second keeps the wait short. After it the body is empty, status is 0 and only failure
  // tells what happened.
  request.timeoutSeconds = 1;
  EXPECT_EQ(ComHttpFetch(request), "");
  EXPECT_EQ(request.status, 0);
  EXPECT_EQ(request.failure, RequestFailure::TimedOut);
}

// What a failed item's reason line names: the kind of network failure, or
// none when an answer came (whatever its status).
TEST(ComHttpFetch, SaysWhyNoAnswerCame) {
  // A port that was just free: nothing listens there.
  fakesite::FakeSite closed;
  ASSERT_TRUE(closed.Start());
  // Built before Stop, so the address names a port where a server has just closed.
  const std::string refusedUrl = closed.Url("/offer/1.html");
  closed.Stop();
  struct Case {
    std::string url;
    RequestFailure failure;
    long status;
  };
  // The failure kind depends on whether an answer came, not on its status, so the 404 row expects
  // None.
  const Case cases[] = {
      {SharedSite().Url("/status/404"), RequestFailure::None, 404},
      {SharedSite().Url("/echo"), RequestFailure::None, 200},
      {refusedUrl, RequestFailure::Refused, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // A fresh request for each row, so no status or failure is left over from the row before.
    ComRequest request;
    request.url = c.url;
    request.timeoutSeconds = 5;
    ComHttpFetch(request);
    EXPECT_EQ(request.failure, c.failure);
    EXPECT_EQ(request.status, c.status);
  }
}

TEST(ComHttpGet, SendsReferrerAndTheFixedHeaders) {
  auto& site = SharedSite();
  ComGetRequest request;
  request.url = site.Url("/echo/get");
  request.cookies = "s=1";
  auto echo = ParseEcho(ComHttpGet(request));
  EXPECT_EQ(echo.requestLine, "GET /echo/get HTTP/1.1");
  // Without a referrer of its own, the request names its own address, under the spelling Referrer
  // and not Referer.
  EXPECT_EQ(echo.Header("Referrer"), request.url);
  EXPECT_EQ(echo.HeaderCount("Referer"), 0u);
  EXPECT_EQ(echo.Header("Accept"),
            "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
            "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*");
  EXPECT_EQ(echo.Header("Accept-Language"), "zh-cn");
  EXPECT_EQ(echo.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(echo.Header("Cookie"), "s=1");

  ComGetRequest put;
  put.url = site.Url("/echo");
  // Here the method is text that goes into the request line, not a number as in ComRequest.
  put.method = "PUT";
  put.body = "x=1";
  // A given referrer takes the place of the request's own address.
  put.referrer = "http://from.example/";
  auto putEcho = ParseEcho(ComHttpGet(put));
  EXPECT_EQ(putEcho.requestLine, "PUT /echo HTTP/1.1");
  EXPECT_EQ(putEcho.body, "x=1");
  EXPECT_EQ(putEcho.Header("Referrer"), "http://from.example/");

  auto before = site.RequestCount();
  ComGetRequest injected;
  injected.url = site.Url("/echo");
  // This method text holds spaces and a line break and would alter the request line and headers.
  // The call must return an empty body, and the unchanged request count shows that nothing was
  // sent.
  injected.method = "GET /other HTTP/1.1\r\nX:";
  EXPECT_EQ(ComHttpGet(injected), "");
  EXPECT_EQ(site.RequestCount(), before);
}

TEST(ComHttpGet, ResponseCookiesSkipDeletions) {
  auto& site = SharedSite();
  ComGetRequest request;
  // The second cookie decodes to an empty value, a deletion, and must be missing from the result.
  request.url =
      site.Url("/cookies?set=a%3D1%3B%20path%3D%2F&set=gone%3D%3B%20path%3D%2F&set=b%3D2");
  request.wantResponseCookies = true;
  ComHttpGet(request);
  EXPECT_EQ(request.responseCookies, "a=1; b=2");

  // Same address without the flag: response cookies are filled in only on request.
  ComGetRequest notAsked;
  notAsked.url = request.url;
  ComHttpGet(notAsked);
  EXPECT_EQ(notAsked.responseCookies, "");
}

}  // namespace
}  // namespace plexomar
