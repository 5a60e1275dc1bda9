/*
 * Checks how LoadPageViaBrowser waits for a page, reports the security check and falls back to a
 * plain request, and how ResolveAddress completes a redirect target. The scripted browser decides
 * after how many checks a page is complete, and the host counts pauses, so waiting is measured
 * without real time passing.
 */
#include "collect/page_loader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "collect_fakes.h"

namespace plexomar {
namespace {

using test::RecordingHost;
using test::ScriptedBrowser;

constexpr const char* kLockLine = "T  线程：1  阿里锁定，请换账号登录或换IP或稍后再试！\r\n";

TEST(LoadPageViaBrowserTest, PassCountsLockLinesAndFallback) {
  struct Case {
    const char* what;
    ScriptedBrowser::Page page;
    std::string fallbackBody;
    int passes;
    int lockLines;
    std::string text;
  };
  // A page that needs 4 failed checks is complete on the fifth, hence 5 passes; fewer than 3 or
  // more than 16 do not occur here. The last body is built with its length so that the zero byte
  // stays in it, and the loader hands that byte on as a space.
  const Case cases[] = {
      {"ready at once: still three passes", {"<html>a</html>", "", 0}, "", 3, 0, "<html>a</html>"},
      {"ready on the fifth check", {"<html>a</html>", "", 4}, "", 5, 0, "<html>a</html>"},
      {"never ready: sixteen passes, then what is there",
       {"<html>b</html>", "", 1000},
       "",
       16,
       0,
       "<html>b</html>"},
      {"security check shown for five passes",
       {"<html>sec</html>", "https://sec.1688.com/query.htm?x", 4},
       "",
       5,
       5,
       "<html>sec</html>"},
      {"security check never done: one line per checked pass",
       {"", "http://sec.1688.com/", 1000},
       "",
       16,
       15,
       ""},
      {"empty document: the plain request's body",
       {"", "", 0},
       std::string("G\0K", 3),
       3,
       0,
       "G K"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingHost host;
    ScriptedBrowser browser;
    browser.pages["http://s/p"] = c.page;
    std::vector<std::string> fetched;
    const PageFetch fallback = [&](const std::string& url) {
      fetched.push_back(url);
      return c.fallbackBody;
    };
    LoaderOptions options{50, "sec.1688.com"};
    const std::string text = LoadPageViaBrowser(browser, "http://s/p", options, host, fallback);
    EXPECT_EQ(text, c.text);
    // Each pass is split into 5 pauses of a fifth of the pass time: 3 passes of 50 ms give 15
    // pauses of 10 ms, 150 ms in all.
    EXPECT_EQ(host.pauses, c.passes * 5);
    EXPECT_EQ(host.pausedMs, c.passes * 50);
    EXPECT_EQ(static_cast<int>(std::count(host.log.begin(), host.log.end(), kLockLine)),
              c.lockLines);
    EXPECT_EQ(host.log.size(), static_cast<std::size_t>(c.lockLines));
    // The plain request is made once, and only when the document is empty at the end of the wait.
    EXPECT_EQ(fetched.size(), c.page.html.empty() ? 1u : 0u);
  }
}

// The shown address holds sec.1688.com in lower case, so the upper-case setting does not match it
// and no lock line is logged.
TEST(LoadPageViaBrowserTest, LockTestIsCaseSensitiveAndNeedsAHost) {
  for (const char* securityHost : {"SEC.1688.com", ""}) {
    RecordingHost host;
    ScriptedBrowser browser;
    browser.pages["u"] = {"x", "https://sec.1688.com/", 0};
    LoadPageViaBrowser(browser, "u", {0, securityHost}, host, nullptr);
    EXPECT_TRUE(host.log.empty()) << securityHost;
  }
}

TEST(LoadPageViaBrowserTest, PlainBrowserShowsTheRedirectTarget) {
  // The fetch returns the address it ended on, and the loader tests that one for the security
  // check, not the address asked for. The GBK bytes come out as UTF-8.
  RecordingHost host;
  HttpPageBrowser browser([](const std::string&) {
    return FetchedPage{std::string("\xb0\xa2\xc0\xef", 4),
                       "http://sec.1688.com/check"};  // "阿里" in GBK
  });
  const std::string text =
      LoadPageViaBrowser(browser, "http://s/p", {0, "sec.1688.com"}, host, nullptr);
  EXPECT_EQ(text, "阿里");
  // Its page is there at once: no waiting, one look for the check.
  EXPECT_EQ(host.log, std::vector<std::string>(1, kLockLine));
  EXPECT_EQ(host.pauses, 0);
}

// A target takes from the base only what it lacks: //o/p the scheme, /p?q the host with its port,
// and c.htm the folder as well. The base's own query is dropped.
TEST(ResolveAddressTest, LocationForms) {
  const std::string base = "http://h:8/a/b.htm?x=1";
  EXPECT_EQ(ResolveAddress(base, "https://o/p"), "https://o/p");
  EXPECT_EQ(ResolveAddress(base, "//o/p"), "http://o/p");
  EXPECT_EQ(ResolveAddress(base, "/p?q"), "http://h:8/p?q");
  EXPECT_EQ(ResolveAddress(base, "c.htm"), "http://h:8/a/c.htm");
  EXPECT_EQ(ResolveAddress("http://h", "c.htm"), "http://h/c.htm");
}

}  // namespace
}  // namespace plexomar
