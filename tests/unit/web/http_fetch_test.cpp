// HttpFetch against the fake marketplace: what went over the wire (echo route
// and request log) and what came back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "web/cookie_jar.h"
#include "web/cookie_store.h"
#include "web/http_client.h"
#include "web/network_settings.h"
#include "web/picture_fetcher.h"
#include "web_test_site.h"

namespace plexomar {
namespace {

using fakesite::ParseEcho;
using test::SharedSite;

// The agent expected on the wire when the caller's headers name none.
constexpr const char* kIe9 = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// HttpFetch writes the completed header text back into request.extraHeaders. The caller's lines
// stay first and in their order; missing ones are added after them in the order Accept, Referer,
// Accept-Language, Content-Type, Cookie. The added Referer is the requested URL itself.
TEST(HttpFetch, CompletesHeadersInOrderAndSendsThem) {
  const std::string url = SharedSite().Url("/echo/headers?q=1");
  struct Case {
    std::string extra;
    std::string cookies;
    std::string completed;
  };
  const Case cases[] = {
      {"", "",
       "Accept: */*\r\nReferer: " + url +
           "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded"},
      {"Referer: http://from.example/\r\nX-A: 1", "c=1; d=2",
       "Referer: http://from.example/\r\nX-A: 1\r\nAccept: */*\r\nAccept-Language: zh-cn"
       "\r\nContent-Type: application/x-www-form-urlencoded\r\nCookie: c=1; d=2"},
      {"Accept: text/html\r\nAccept-Language: en\r\nContent-Type: text/plain", "",
       "Accept: text/html\r\nAccept-Language: en\r\nContent-Type: text/plain\r\nReferer: " + url},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    WebRequest request;
    request.url = url;
    request.extraHeaders = c.extra;
    request.cookies = c.cookies;
    request.mergeCookies = true;  // keep the store out of the Cookie line
    auto echo = ParseEcho(HttpFetch(request));
    EXPECT_EQ(request.extraHeaders, c.completed);
    EXPECT_EQ(echo.requestLine, "GET /echo/headers?q=1 HTTP/1.1");
    EXPECT_EQ(echo.HeaderCount("Referer"), 1u);
    EXPECT_EQ(echo.HeaderCount("Accept"), 1u);
    // The form type goes out on a GET too.
    EXPECT_FALSE(echo.Header("Content-Type").empty());
    EXPECT_EQ(echo.Header("Cookie"), c.cookies);
    // The text alone would not tell a missing Cookie line from an empty one, so the count makes
    // sure that none is sent when there are no cookies.
    EXPECT_EQ(echo.HeaderCount("Cookie"), c.cookies.empty() ? 0u : 1u);
  }
}

TEST(HttpFetch, UserAgent) {
  struct Case {
    const char* extra;
    const char* agent;
  };
  const Case cases[] = {
      {"", kIe9},
      {"User-Agent: Foo/1.0 (x)\r\nX-A: 1", "Foo/1.0 (x)"},
      {"X-A: 1\r\nUser-Agent: Bar/2", "Bar/2"},
      // An empty agent line: the text after the first ":" of the whole text.
      {"User-Agent:\r\nX-A: 1", "X-A: 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    WebRequest request;
    request.url = SharedSite().Url("/echo");
    request.extraHeaders = c.extra;
    auto echo = ParseEcho(HttpFetch(request));
    EXPECT_EQ(echo.Header("User-Agent"), c.agent);
    // The caller's agent must replace the default one, not go out as a second line beside it.
    EXPECT_EQ(echo.HeaderCount("User-Agent"), 1u);
  }
}

TEST(HttpFetch, MethodAndBody) {
  struct Case {
    // 1 sends a POST and 2 a HEAD. The other values tried, 0, 7 and -1, go out as GET, and then
    // the body is not sent.
    int method;
    std::string body;
    // Takes the place of body when it is not empty: the case with "a=1" and four raw bytes sends
    // just those four, starting with a zero byte, so the data must be carried by length and not as
    // a C string.
    std::string bodyBytes;
    const char* verb;
    std::string sent;
  };
  const Case cases[] = {
      {0, "a=1", "", "GET", ""},
      {1, "a=1&b=2", "", "POST", "a=1&b=2"},
      {1, "a=1", std::string("\x00\x01zz", 4), "POST", std::string("\x00\x01zz", 4)},
      {1, "", "", "POST", ""},
      {2, "", "", "HEAD", ""},
      {7, "a=1", "", "GET", ""},
      {-1, "", "", "GET", ""},
  };
  auto& site = SharedSite();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    WebRequest request;
    request.url = site.Url("/echo/method");
    request.method = c.method;
    request.body = c.body;
    request.bodyBytes = c.bodyBytes;
    std::string body = HttpFetch(request);
    auto last = site.LastRequest();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->method, c.verb);
    EXPECT_EQ(last->body, c.sent);
    // Compares two truth values: the returned body must be empty for HEAD and must not be empty
    // for the other verbs.
    EXPECT_EQ(body.empty(), std::string(c.verb) == "HEAD");
    EXPECT_NE(request.responseHeaders.find("HTTP/1.1 200"), std::string::npos);
  }
}

TEST(HttpFetch, ResponseHeadersAndCookies) {
  auto& site = SharedSite();
  fakesite::Knobs knobs;
  // Written in lower case on purpose, so that the checks below can see the name come back as
  // "Set-Cookie".
  knobs.extraHeaders = {"set-cookie: low=3; path=/"};
  site.SetPathKnobs("/cookies", knobs);
  WebRequest request;
  // Each set parameter becomes one Set-Cookie line once decoded: "a=1; path=/" and "b=2". With the
  // knob's line the answer carries three.
  request.url = site.Url("/cookies?set=a%3D1%3B%20path%3D%2F&set=b%3D2");
  request.mergeCookies = true;
  request.cookies = "b=0; z=9";
  EXPECT_EQ(HttpFetch(request), "cookies");
  // The site is shared by all tests here, so the knobs are removed before the checks.
  site.ClearKnobs();
  EXPECT_EQ(request.responseCookies, "a=1; b=2; low=3");
  EXPECT_NE(request.responseHeaders.find("Set-Cookie: a=1; path=/\r\n"), std::string::npos);
  EXPECT_NE(request.responseHeaders.find("Set-Cookie: low=3"), std::string::npos);
  EXPECT_EQ(request.responseHeaders.find("set-cookie"), std::string::npos);
  // The response's cookies lead, b=2 replaces the caller's b=0, and z=9 is kept at the end because
  // the answer did not name it.
  EXPECT_EQ(request.cookies, "a=1; b=2; low=3; z=9");
  // Merged requests leave the program's store alone.
  EXPECT_EQ(CookieStore::Instance().CookieText("127.0.0.1", true).find("low="), std::string::npos);
}

TEST(HttpFetch, StoreCarriesCookiesBetweenRequests) {
  auto& site = SharedSite();
  WebRequest setting;
  setting.url = site.Url("/cookies?set=stored%3D42%3B%20path%3D%2F");
  HttpFetch(setting);
  // The request did not ask for merging, so the cookie from the answer went into the program's
  // store.
  EXPECT_NE(BrowserCookies("127.0.0.1", "stored"), "");

  WebRequest next;
  next.url = site.Url("/echo");
  next.cookies = "mine=1";
  auto echo = ParseEcho(HttpFetch(next));
  EXPECT_EQ(echo.HeaderCount("Cookie"), 1u);  // one line: the store's and the caller's
  EXPECT_NE(echo.Header("Cookie").find("stored=42"), std::string::npos);
  EXPECT_NE(echo.Header("Cookie").find("mine=1"), std::string::npos);
  EXPECT_EQ(next.cookies, "mine=1");  // not merged: the caller's text stays

  WebRequest merged;
  merged.url = site.Url("/echo");
  merged.mergeCookies = true;
  // The store still holds "stored" for this host, but a merging request sends only its own
  // cookies, and here it has none.
  EXPECT_EQ(ParseEcho(HttpFetch(merged)).HeaderCount("Cookie"), 0u);
}

// Makes 200 requests from 5 threads that write to one store at the same time. Every cookie has its
// own name, w0x0 to w4x39, so no request overwrites another's and a missing one means a lost
// write.
TEST(HttpFetch, ThreadsShareTheStore) {
  auto& site = SharedSite();
  constexpr int kThreads = 5, kEach = 40;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        WebRequest request;
        request.url = site.Url("/cookies?set=w" + std::to_string(t) + "x" + std::to_string(i) + "%3D1");
        // The threads only count failures; the check itself runs on the main thread after the
        // join.
        if (HttpFetch(request) != "cookies") ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  // Looks up the last cookie of each thread, for example "w0x39", which must come back as
  // "w0x39=1".
  for (int t = 0; t < kThreads; ++t) {
    const std::string last = "w" + std::to_string(t) + "x" + std::to_string(kEach - 1);
    EXPECT_EQ(BrowserCookies("127.0.0.1", last), last + "=1");
  }
}

TEST(HttpFetch, Redirects) {
  auto& site = SharedSite();
  WebRequest follow;
  follow.url = site.Url("/redirect/2");
  // The path runs from /redirect/2 over /redirect/1 to /echo, so the echoed line belongs to the
  // last request of the chain.
  EXPECT_EQ(ParseEcho(HttpFetch(follow)).requestLine, "GET /echo HTTP/1.1");
  EXPECT_EQ(follow.responseHeaders.find("302"), std::string::npos);  // the last answer's block

  WebRequest stay;
  stay.url = site.Url("/redirect/2");
  // The first answer is then the final one, and its status and Location stay readable in the
  // header block.
  stay.noRedirect = true;
  HttpFetch(stay);
  EXPECT_NE(stay.responseHeaders.find("HTTP/1.1 302"), std::string::npos);
  EXPECT_NE(stay.responseHeaders.find("Location: /redirect/1"), std::string::npos);

  // Empties the request log, so that the count below covers the loop alone.
  site.ClearRequests();
  WebRequest loop;
  loop.url = site.Url("/loop");
  EXPECT_EQ(HttpFetch(loop), "");
  // An endless redirect must be given up after a limited number of hops, and the body is then
  // empty.
  EXPECT_LE(site.RequestCount(), 25u);
}

TEST(HttpFetch, HeaderBlockIsCutAt5000Characters) {
  auto& site = SharedSite();
  fakesite::Knobs knobs;
  // Each filler line takes 94 or 95 characters with its line end, about 7,590 in all, so the
  // cookie line sorted behind them lies well past the cut at 5000.
  for (int i = 0; i < 80; ++i)
    knobs.extraHeaders.push_back("A-Filler-" + std::to_string(i) + ": " + std::string(80, 'f'));
  knobs.setCookies = {"late=1; path=/"};  // the server sorts it after the fillers
  site.SetPathKnobs("/echo/big-headers", knobs);
  WebRequest request;
  request.url = site.Url("/echo/big-headers");
  request.mergeCookies = true;
  EXPECT_FALSE(HttpFetch(request).empty());
  site.ClearKnobs();
  EXPECT_EQ(request.responseHeaders.size(), 5000u);
  // The server did send the cookie, but response cookies are taken from the shortened block, where
  // its line no longer appears.
  EXPECT_EQ(request.responseCookies, "");
}

TEST(HttpFetch, BadInputGivesEmptyOrPartialBodies) {
  auto& site = SharedSite();
  struct Case {
    std::string url;
    std::string proxy;
    // The size of the body that must come back. It is 0 where no connection is made, but a body
    // cut off halfway is kept: of 100000 announced bytes 5000 arrive, and those 5000 are returned.
    std::size_t size;
  };
  const Case cases[] = {
      {"", "", 0},
      {"http://", "", 0},
      {"://x", "", 0},
      {"http://bad host/x", "", 0},
      {"http://127.0.0.1:70000/", "", 0},
      {"http://127.0.0.1:1/", "", 0},  // nothing listens
      {site.Url("/cut/100000/5000"), "", 5000},
      {site.Url("/bytes/6000000"), "", 6000000},
      {site.Url("/echo?fake_empty=1"), "", 0},
      {site.Url("/echo"), "127.0.0.1:1", 0},  // a proxy that refuses
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " via " + c.proxy);
    WebRequest request;
    request.url = c.url;
    request.proxy = c.proxy;
    request.extraHeaders = "X-Keep: 1";
    EXPECT_EQ(HttpFetch(request).size(), c.size);
  }
  WebRequest invalid;
  invalid.url = "http://";
  invalid.extraHeaders = "X-Keep: 1";
  // A value set beforehand shows whether the field is written at all; an empty one could not tell
  // "untouched" from "cleared".
  invalid.responseHeaders = "before";
  HttpFetch(invalid);
  EXPECT_EQ(invalid.extraHeaders, "X-Keep: 1");  // nothing was opened, nothing written
  EXPECT_EQ(invalid.responseHeaders, "before");
}

TEST(HttpFetch, ProxyCarriesTheRequest) {
  auto& site = SharedSite();
  // A client talking to a proxy puts the whole URL in its request line, so the fake site can play
  // the proxy with a route that matches full URLs. Names under .invalid do not resolve, which
  // means the answer can only have come this way.
  site.Get("http://shop\\.invalid/.*", [](const fakesite::Request&, fakesite::Response& res) {
    res.set_content("via proxy", "text/plain");
  });
  const std::string proxy = "127.0.0.1:" + std::to_string(site.port());
  WebRequest request;
  request.url = "http://shop.invalid/offer/1.html";
  request.proxy = proxy;
  EXPECT_EQ(HttpFetch(request), "via proxy");
  EXPECT_EQ(site.LastRequest()->requestLine, "GET http://shop.invalid/offer/1.html HTTP/1.1");

  SetDefaultProxy(proxy);  // the installation's proxy when the request names none
  WebRequest byDefault;
  byDefault.url = "http://shop.invalid/offer/2.html";
  EXPECT_EQ(HttpFetch(byDefault), "via proxy");
  // The default proxy holds for the whole program, so it is taken back here; otherwise later tests
  // would send their requests through the fake site.
  SetDefaultProxy("");
}

TEST(HttpFetch, CancelEndsARequestInFlight) {
  auto& site = SharedSite();
  CancelToken token;
  WebRequest request;
  request.url = site.Url("/never");
  request.cancel = &token;
  std::thread stopper([&] {
    site.WaitForRequests(site.RequestCount() + 1, std::chrono::seconds(5));
    token.Cancel();
  });
  EXPECT_EQ(HttpFetch(request), "");
  stopper.join();

  WebRequest already;
  already.url = site.Url("/echo");
  already.cancel = &token;
  // The token stays cancelled after its first use. A request that starts with it returns empty at
  // once, and the unchanged count shows that nothing reached the server.
  auto before = site.RequestCount();
  EXPECT_EQ(HttpFetch(already), "");
  EXPECT_EQ(site.RequestCount(), before);
}

TEST(PlainGet, FetchesWithoutOurHeaders) {
  auto& site = SharedSite();
  // The request line echoed below is that of /echo, so PlainGet follows redirects as well.
  auto echo = ParseEcho(PlainGet(site.Url("/redirect/1")));
  EXPECT_EQ(echo.requestLine, "GET /echo HTTP/1.1");
  EXPECT_EQ(echo.HeaderCount("Referer"), 0u);
  EXPECT_EQ(echo.HeaderCount("Cookie"), 0u);
  EXPECT_EQ(echo.HeaderCount("User-Agent"), 0u);
  EXPECT_EQ(PlainGet("://x"), "");
}

// Requests reuse the easy handles of earlier ones, and a reused handle keeps
// its cookie engine: requests with and without the program's cookies, one
// after another on one thread and on the picture fetcher, each send exactly
// their own.
TEST(HttpFetch, ReusedHandlesSendOnlyTheirOwnCookies) {
  auto& site = SharedSite();
  // Makes sure the store has a cookie for this host even when this test runs alone.
  CookieStore::Instance().SetCookie("127.0.0.1", "reused", "7");
  // Sends one request and returns the Cookie line that arrived: through HttpFetch, which uses the
  // store, or through PlainGet, which does not.
  auto cookiesSent = [&](bool store) {
    if (store) {
      WebRequest request;
      request.url = site.Url("/echo");
      return ParseEcho(HttpFetch(request)).Header("Cookie");
    }
    return ParseEcho(PlainGet(site.Url("/echo"))).Header("Cookie");
  };
  // The order covers the changes that matter for a reused handle: from with cookies to without,
  // without twice in a row, and back to with.
  for (bool store : {true, false, false, true, false}) {
    SCOPED_TRACE(store);
    // (Whether any: curl sends at most 150 of the store's cookies, and other
    // tests of this program fill the store for this host.)
    EXPECT_EQ(!cookiesSent(store).empty(), store);
  }

  PictureFetcher fetcher;
  PictureFetcher::Lane lane(fetcher);
  // Page is the one route here that sends the store's cookies. Plain and Simple each come right
  // after a Page or Plain request, so a handle that kept its cookies would show up.
  for (PictureRoute route : {PictureRoute::Page, PictureRoute::Plain, PictureRoute::Page,
                             PictureRoute::Plain, PictureRoute::Simple}) {
    std::string answer;
    // The callback writes into the local answer, so the loop below has to run until nothing is in
    // flight before answer is read or goes out of scope.
    lane.Start(route, site.Url("/echo"), nullptr, nullptr,
               [&](std::string bytes) { answer = std::move(bytes); });
    while (lane.InFlight() > 0) lane.RunFinished(std::chrono::milliseconds(50));
    const bool sent = !ParseEcho(answer).Header("Cookie").empty();
    EXPECT_EQ(sent, route == PictureRoute::Page) << static_cast<int>(route);
  }
}

}  // namespace
}  // namespace plexomar
