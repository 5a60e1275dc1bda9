// The page request and the plain GET against the fake marketplace: what went over the wire (echo
// route and request log) and what came back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "web/cookie_jar.h"
#include "web/cookie_store.h"
#include "web/http_client.h"
#include "web/network_settings.h"
#include "web/picture_fetcher.h"
#include "web/request_forms.h"
#include "web/request_limits.h"
#include "web_test_site.h"

namespace plexomar {
namespace {

using fakesite::ParseEcho;
using test::SharedSite;

// Runs real requests over loopback against one fake site and checks both ends: the echo route and
// the site's log show what was sent, the returned outcome shows what the caller gets. Most tests
// build a request, change a few fields, pass it to Fetch and compare. The site, its knobs and log,
// the cookie store, the default proxy and the time limits outlive a single test. Tests that change
// knobs, proxy or limits therefore put them back, and cookies stay in the store, so tests that
// need an exact Cookie line switch the store off.
constexpr const char* kIe9 = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

TEST(PageRequest, CompletesHeadersInOrderAndSendsThem) {
  // The query is part of the address so that the default Referer is shown to carry the whole URL,
  // "?q=1" included.
  const std::string url = SharedSite().Url("/echo/headers?q=1");
  struct Case {
    std::string extra;
    std::string cookies;
    std::string completed;
  };
  // Missing lines are appended after the caller's own text in a fixed order: Accept, Referer,
  // Accept-Language, Content-Type, then Cookie. In the second row the caller brings a Referer, so
  // the additions start with Accept; in the third only Referer is missing and it lands last.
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
    Request request = PageRequest(url);
    request.headers = c.extra;
    request.cookies = c.cookies;
    request.useCookieStore = false;  // keep the store out of the Cookie line
    auto echo = ParseEcho(Fetch(request).body);
    // The completed text is compared whole here, while the echo checks below prove that the same
    // lines really reach the server.
    EXPECT_EQ(web_detail::CompletedHeaders(request), c.completed);
    EXPECT_EQ(echo.requestLine, "GET /echo/headers?q=1 HTTP/1.1");
    // A count of one catches a default that is sent beside the caller's line instead of giving way
    // to it.
    EXPECT_EQ(echo.HeaderCount("Referer"), 1u);
    EXPECT_EQ(echo.HeaderCount("Accept"), 1u);
    // The form type goes out on a GET too.
    EXPECT_FALSE(echo.Header("Content-Type").empty());
    EXPECT_EQ(echo.Header("Cookie"), c.cookies);
    // Without cookies there must be no Cookie line at all, which comparing the text with "" would
    // not tell apart from an empty line.
    EXPECT_EQ(echo.HeaderCount("Cookie"), c.cookies.empty() ? 0u : 1u);
  }
}

TEST(PageRequest, UserAgent) {
  struct Case {
    const char* extra;
    const char* agent;
  };
  // The IE 9 text goes out when the caller names no agent. A caller's User-Agent line replaces it
  // wherever it stands among the extra headers, and the line after it must not leak into the
  // value.
  const Case cases[] = {
      {"", kIe9},
      {"User-Agent: Foo/1.0 (x)\r\nX-A: 1", "Foo/1.0 (x)"},
      {"X-A: 1\r\nUser-Agent: Bar/2", "Bar/2"},
      // An empty agent line: the text after the first ":" of the whole text.
      {"User-Agent:\r\nX-A: 1", "X-A: 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    Request request = PageRequest(SharedSite().Url("/echo"));
    request.headers = c.extra;
    auto echo = ParseEcho(Fetch(request).body);
    EXPECT_EQ(echo.Header("User-Agent"), c.agent);
    // The agent found in the extra headers must not go out a second time as an ordinary header
    // line.
    EXPECT_EQ(echo.HeaderCount("User-Agent"), 1u);
  }
}

TEST(PageRequest, MethodAndBody) {
  struct Case {
    Method method;
    std::string body;
    const char* verb;
    std::string sent;
  };
  // A GET drops its body even when one is set. The binary row passes its length of 4 explicitly,
  // because a plain literal would end at the leading zero byte; it shows that a POST body is sent
  // by size, not as a C string.
  const Case cases[] = {
      {Method::Get, "a=1", "GET", ""},
      {Method::Post, "a=1&b=2", "POST", "a=1&b=2"},
      {Method::Post, std::string("\x00\x01zz", 4), "POST", std::string("\x00\x01zz", 4)},
      {Method::Post, "", "POST", ""},
      {Method::Head, "", "HEAD", ""},
  };
  auto& site = SharedSite();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.verb);
    Request request = PageRequest(site.Url("/echo/method"));
    request.method = c.method;
    request.body = c.body;
    RequestOutcome answer = Fetch(request);
    // The site's log is read instead of the echo, since a HEAD answer has no body that could
    // report what was sent.
    auto last = site.LastRequest();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->method, c.verb);
    EXPECT_EQ(last->body, c.sent);
    // Only the HEAD row may come back empty; the GET and POST rows must bring a body.
    EXPECT_EQ(answer.body.empty(), std::string(c.verb) == "HEAD");
    EXPECT_NE(answer.headers.find("HTTP/1.1 200"), std::string::npos);
    EXPECT_EQ(answer.status, 200);
  }
}

TEST(PageRequest, ResponseHeadersAndCookies) {
  auto& site = SharedSite();
  fakesite::Knobs knobs;
  // The lower-case name is deliberate: the outcome must show it as "Set-Cookie", and its cookie
  // must be collected like the others.
  knobs.extraHeaders = {"set-cookie: low=3; path=/"};
  site.SetPathKnobs("/cookies", knobs);
  // Decoded, the query asks for two cookies, "a=1; path=/" and "b=2".
  Request request = PageRequest(site.Url("/cookies?set=a%3D1%3B%20path%3D%2F&set=b%3D2"));
  request.useCookieStore = false;
  request.cookies = "b=0; z=9";
  RequestOutcome answer = Fetch(request);
  EXPECT_EQ(answer.body, "cookies");
  // The site is shared, so the knobs are cleared as soon as the answer is in.
  site.ClearKnobs();
  // The outcome keeps just the name and value of each cookie; attributes such as path are dropped,
  // though the header block checked next still has them.
  EXPECT_EQ(answer.cookies, "a=1; b=2; low=3");
  EXPECT_NE(answer.headers.find("Set-Cookie: a=1; path=/\r\n"), std::string::npos);
  EXPECT_NE(answer.headers.find("Set-Cookie: low=3"), std::string::npos);
  EXPECT_EQ(answer.headers.find("set-cookie"), std::string::npos);
  // Merging starts from "b=0; z=9": the answer's b=2 replaces b=0, z=9 survives because the answer
  // doesn't mention it, and a and low are added.
  std::string jar = request.cookies;
  MergeCookies(jar, answer.cookies);
  EXPECT_EQ(jar, "a=1; b=2; low=3; z=9");
  // Requests without the store leave it alone.
  EXPECT_EQ(CookieStore::Instance().CookieText("127.0.0.1", true).find("low="), std::string::npos);
}

TEST(PageRequest, StoreCarriesCookiesBetweenRequests) {
  auto& site = SharedSite();
  // The answer itself is of no interest; the fetch is made for its side effect, since a page
  // request uses the store unless told otherwise.
  Fetch(PageRequest(site.Url("/cookies?set=stored%3D42%3B%20path%3D%2F")));
  EXPECT_NE(BrowserCookies("127.0.0.1", "stored"), "");

  Request next = PageRequest(site.Url("/echo"));
  next.cookies = "mine=1";
  auto echo = ParseEcho(Fetch(next).body);
  EXPECT_EQ(echo.HeaderCount("Cookie"), 1u);  // one line: the store's and the caller's
  EXPECT_NE(echo.Header("Cookie").find("stored=42"), std::string::npos);
  EXPECT_NE(echo.Header("Cookie").find("mine=1"), std::string::npos);

  // The store still holds stored=42 at this point, so the missing Cookie line proves that the
  // switch works and not that the store is empty.
  Request without = PageRequest(site.Url("/echo"));
  without.useCookieStore = false;
  EXPECT_EQ(ParseEcho(Fetch(without).body).HeaderCount("Cookie"), 0u);
}

TEST(PageRequest, ThreadsShareTheStore) {
  auto& site = SharedSite();
  constexpr int kThreads = 5, kEach = 40;
  std::vector<std::thread> threads;
  // Worker threads only count failures here; the expectation is checked on the main thread after
  // the joins.
  std::atomic<int> wrong{0};
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing t; the rest is
    // captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Thread and round make each cookie name unique, w0x0 to w4x39, so no thread overwrites
        // another's cookie.
        const std::string url =
            site.Url("/cookies?set=w" + std::to_string(t) + "x" + std::to_string(i) + "%3D1");
        if (Fetch(PageRequest(url)).body != "cookies") ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    // Looks up the last cookie of each thread, w0x39 for the first; BrowserCookies answers with
    // name and value together.
    const std::string last = "w" + std::to_string(t) + "x" + std::to_string(kEach - 1);
    EXPECT_EQ(BrowserCookies("127.0.0.1", last), last + "=1");
  }
}

TEST(PageRequest, Redirects) {
  auto& site = SharedSite();
  // The chain runs from /redirect/2 to /redirect/1 to /echo, so two hops are followed before the
  // outcome is filled.
  RequestOutcome follow = Fetch(PageRequest(site.Url("/redirect/2")));
  EXPECT_EQ(ParseEcho(follow.body).requestLine, "GET /echo HTTP/1.1");
  EXPECT_EQ(follow.headers.find("302"), std::string::npos);  // the last answer's block
  EXPECT_EQ(follow.finalUrl, site.Url("/echo"));

  Request stay = PageRequest(site.Url("/redirect/2"));
  // Without following, the first 302 is itself the outcome, with its Location left for the caller
  // to read.
  stay.followRedirects = false;
  RequestOutcome stayed = Fetch(stay);
  EXPECT_NE(stayed.headers.find("HTTP/1.1 302"), std::string::npos);
  EXPECT_NE(stayed.headers.find("Location: /redirect/1"), std::string::npos);
  EXPECT_EQ(stayed.status, 302);

  // Emptying the log first makes the count below that of the loop alone. An endless redirect must
  // end with an empty body after a bounded number of requests.
  site.ClearRequests();
  EXPECT_EQ(Fetch(PageRequest(site.Url("/loop"))).body, "");
  EXPECT_LE(site.RequestCount(), 25u);
}

TEST(PageRequest, HeaderBlockIsCutAt5000Characters) {
  auto& site = SharedSite();
  fakesite::Knobs knobs;
  // Each filler line takes 94 or 95 bytes with its line end, about 7,600 for all 80, so the block
  // is well past 5,000 before the cookie's turn comes.
  for (int i = 0; i < 80; ++i)
    knobs.extraHeaders.push_back("A-Filler-" + std::to_string(i) + ": " + std::string(80, 'f'));
  knobs.setCookies = {"late=1; path=/"};  // the server sorts it after the fillers
  site.SetPathKnobs("/echo/big-headers", knobs);
  Request request = PageRequest(site.Url("/echo/big-headers"));
  request.useCookieStore = false;
  RequestOutcome answer = Fetch(request);
  EXPECT_FALSE(answer.body.empty());
  site.ClearKnobs();
  EXPECT_EQ(answer.headers.size(), 5000u);
  // Cookies are taken from the block as cut, so one that stands behind the cut is lost. The body
  // is not affected by the cut.
  EXPECT_EQ(answer.cookies, "");
}

TEST(PageRequest, BadInputGivesEmptyOrPartialBodies) {
  auto& site = SharedSite();
  using enum RequestFailure;
  struct Case {
    std::string url;
    std::string proxy;
    std::size_t size;
    RequestFailure failure;
  };
  // An empty body alone says nothing about success: the fake_empty row has size 0 and no failure,
  // while the cut answer keeps 5000 bytes and still counts as failed. Port 70000 lies above the
  // highest possible port, 65535.
  const Case cases[] = {
      {"", "", 0, Other},
      {"http://", "", 0, Other},
      {"://x", "", 0, Other},
      {"http://bad host/x", "", 0, Other},
      {"http://127.0.0.1:70000/", "", 0, Other},
      {"http://127.0.0.1:1/", "", 0, Refused},          // nothing listens
      {site.Url("/cut/100000/5000"), "", 5000, Other},  // what came is kept, but no answer
      {site.Url("/bytes/6000000"), "", 6000000, None},
      {site.Url("/echo?fake_empty=1"), "", 0, None},
      {site.Url("/echo"), "127.0.0.1:1", 0, Refused},  // a proxy that refuses
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " via " + c.proxy);
    Request request = PageRequest(c.url);
    request.proxy = c.proxy;
    request.headers = "X-Keep: 1";
    const RequestOutcome answer = Fetch(request);
    EXPECT_EQ(answer.body.size(), c.size);
    EXPECT_EQ(answer.failure, c.failure);
    // A reason is given exactly when there is a failure, so callers may test either one.
    EXPECT_EQ(answer.reason.empty(), c.failure == None);
  }
  const RequestOutcome invalid = Fetch(PageRequest("http://"));
  EXPECT_EQ(invalid.headers, "");  // nothing was opened
  EXPECT_EQ(invalid.status, 0);
}

TEST(PageRequest, ProxyCarriesTheRequest) {
  auto& site = SharedSite();
  // The fake site plays the proxy: a proxied GET carries the full address in its request line, so
  // the route's pattern matches a whole URL. The .invalid ending is reserved and never resolves,
  // so the answer can only have come by way of the proxy.
  site.Get("http://shop\\.invalid/.*", [](const fakesite::Request&, fakesite::Response& res) {
    res.set_content("via proxy", "text/plain");
  });
  const std::string proxy = "127.0.0.1:" + std::to_string(site.port());
  Request request = PageRequest("http://shop.invalid/offer/1.html");
  request.proxy = proxy;
  EXPECT_EQ(Fetch(request).body, "via proxy");
  EXPECT_EQ(site.LastRequest()->requestLine, "GET http://shop.invalid/offer/1.html HTTP/1.1");

  SetDefaultProxy(proxy);  // the installation's proxy when the request names none
  EXPECT_EQ(Fetch(PageRequest("http://shop.invalid/offer/2.html")).body, "via proxy");
  // The default holds for the whole program and would otherwise stay set for the tests that
  // follow.
  SetDefaultProxy("");
}

TEST(PageRequest, CancelEndsARequestInFlight) {
  auto& site = SharedSite();
  CancelToken token;
  Request request = PageRequest(site.Url("/never"));
  request.cancel = &token;
  // Fetch blocks this thread, so a second one has to cancel. It waits for the request to show up
  // at the site, at most five seconds, and then cancels in either case.
  std::thread stopper([&] {
    site.WaitForRequests(site.RequestCount() + 1, std::chrono::seconds(5));
    token.Cancel();
  });
  const RequestOutcome stopped = Fetch(request);
  EXPECT_EQ(stopped.body, "");
  EXPECT_EQ(stopped.failure, RequestFailure::Cancelled);
  // The thread uses the token and the site by reference, and destroying a thread that was not
  // joined would end the program.
  stopper.join();

  // A token stays cancelled. A request that starts with such a token fails the same way without
  // reaching the site, which the unchanged request count shows.
  Request already = PageRequest(site.Url("/echo"));
  already.cancel = &token;
  auto before = site.RequestCount();
  const RequestOutcome never = Fetch(already);
  EXPECT_EQ(never.body, "");
  EXPECT_EQ(never.failure, RequestFailure::Cancelled);
  EXPECT_EQ(site.RequestCount(), before);
}

TEST(PlainRequest, FetchesWithoutOurHeaders) {
  auto& site = SharedSite();
  // Starting at a redirect shows that plain requests follow it as well, and that the second hop
  // gains no Referer.
  auto echo = ParseEcho(Fetch(PlainRequest(site.Url("/redirect/1"))).body);
  EXPECT_EQ(echo.requestLine, "GET /echo HTTP/1.1");
  EXPECT_EQ(echo.HeaderCount("Referer"), 0u);
  EXPECT_EQ(echo.HeaderCount("Cookie"), 0u);
  EXPECT_EQ(echo.HeaderCount("User-Agent"), 0u);
  EXPECT_EQ(Fetch(PlainRequest("://x")).body, "");
}

// A handle used again for the same kind of request keeps its whole setup but
// the address; the time limits are those of the moment it goes out, lifted
// as well as newly set.
TEST(PageRequest, AHandleUsedAgainObeysTheLimitsOfNow) {
  auto& site = SharedSite();
  const RequestLimits before = CurrentRequestLimits();
  // Only the total page time differs from the current limits: 300 ms against an answer held back
  // for 700 ms.
  RequestLimits quick = before;
  quick.page.totalMs = 300;
  // The growing number gives each request a new address, so the address is the one thing that
  // changes between them.
  int n = 0;
  auto slowAnswer = [&] {
    return Fetch(PlainRequest(site.Url("/echo?fake_delay_ms=700&n=" + std::to_string(++n))));
  };
  // Set, lifted, set again: a handle that kept an old limit would fail the second round, and one
  // that kept none the third.
  for (bool limited : {true, false, true}) {
    SetRequestLimits(limited ? quick : before);
    EXPECT_EQ(slowAnswer().failure, limited ? RequestFailure::TimedOut : RequestFailure::None)
        << n;
  }
  SetRequestLimits(before);
}

// Requests reuse the easy handles of earlier ones, and a reused handle keeps
// its cookie engine: requests with and without the program's cookies, one
// after another on one thread and on the picture fetcher, each send exactly
// their own.
TEST(PageRequest, ReusedHandlesSendOnlyTheirOwnCookies) {
  auto& site = SharedSite();
  // The cookie is put straight into the store, so the test doesn't depend on cookies left behind
  // by others.
  CookieStore::Instance().SetCookie("127.0.0.1", "reused", "7");
  auto cookiesSent = [&](bool store) {
    const std::string url = site.Url("/echo");
    return ParseEcho(Fetch(store ? PageRequest(url) : PlainRequest(url)).body).Header("Cookie");
  };
  // The order covers the changes from with to without and back, and without twice in a row.
  for (bool store : {true, false, false, true, false}) {
    SCOPED_TRACE(store);
    // (Whether any: curl sends at most 150 of the store's cookies, and other
    // tests of this program fill the store for this host.)
    EXPECT_EQ(!cookiesSent(store).empty(), store);
  }

  PictureFetcher fetcher;
  PictureFetcher::Lane lane(fetcher, 8);
  // Of these routes just Client::Page sends the store's cookies; Plain and Simple must send none,
  // also right after a Page request.
  for (Client route : {Client::Page, Client::Plain, Client::Page, Client::Plain, Client::Simple}) {
    std::string answer;
    // One request at a time is started and drained before the next, which lets a later one take
    // over an earlier handle. The callback writes to a local, so the lane must be empty before
    // answer is read or goes out of scope.
    lane.Start(RequestFor(route, site.Url("/echo")), nullptr,
               [&](RequestOutcome outcome) { answer = std::move(outcome.body); });
    while (lane.InFlight() > 0) lane.RunFinished(std::chrono::milliseconds(50));
    const bool sent = !ParseEcho(answer).Header("Cookie").empty();
    EXPECT_EQ(sent, route == Client::Page) << static_cast<int>(route);
  }
}

}  // namespace
}  // namespace plexomar
