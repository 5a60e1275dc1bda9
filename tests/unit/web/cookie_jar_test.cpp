/*
 * Checks the cookie text functions, which merge two cookie strings and pull name=value pairs out
 * of a response header block, and then the program-wide store that BrowserCookies reads. The first
 * two tests are plain string comparisons without shared state. The later ones work on the single
 * CookieStore::Instance(), so cookies set by one test are still there for the next unless it
 * clears them. The last test therefore empties the store before and after its round trip through a
 * temporary file: open, set, save, clear, open again.
 */
#include "web/cookie_jar.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.h"
#include "web/cookie_store.h"

namespace plexomar {
namespace {

TEST(MergeCookies, FreshValuesWinAndMarkersDrop) {
  struct Case {
    const char* jar;
    const char* fresh;
    const char* merged;
  };
  const Case cases[] = {
      {"a=1; b=2", "b=3; c=4", "b=3; c=4; a=1"},
      {"a=1", "a=deleted", ""},
      {"x = 1", "", "x=1"},
      {"", "", ""},
      {"a=1;", ";b=2;", "b=2; a=1"},
      {"a=1; a=2", "", "a=1"},             // the first of a name stays
      {"A=1", "a=2", "a=2; A=1"},          // names compare with case
      {"a=1; b=2", "b=deleted", "a=1"},    // the marker also removes the old value
      {"s=x y", "t=1; t=1", "t=1; s=xy"},  // values lose spaces, repeats go
      {"flag", "flag=1", "flag=1"},        // a pair without "=" is named by itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.jar) + " + " + c.fresh);
    // MergeCookies changes its first argument in place and also returns the result, so both are
    // checked on a copy. Fresh pairs lead in their own order and old pairs with other names
    // follow: "a=1; b=2" with "b=3; c=4" gives "b=3; c=4; a=1".
    std::string jar = c.jar;
    EXPECT_EQ(MergeCookies(jar, c.fresh), c.merged);
    EXPECT_EQ(jar, c.merged);
  }
}

TEST(ResponseCookies, TakesNameValueOfEachSetCookieLine) {
  const std::string block =
      "HTTP/1.1 200 OK\r\n"
      "Set-Cookie: a=1; path=/\r\n"
      "Content-Type: text/html\r\n"
      "Set-Cookie: b=2\r\n"
      "Set-Cookie: gone=; expires=Thu, 01 Jan 1970 00:00:00 GMT\r\n"
      "\r\n";
  EXPECT_EQ(ResponseCookies(block), "a=1; b=2; gone=");
  // The two functions differ on "gone=", whose value is empty: the one above keeps the pair, this
  // one leaves it out.
  EXPECT_EQ(ResponseCookiesSkippingEmpty(block), "a=1; b=2");
  EXPECT_EQ(ResponseCookies("HTTP/1.1 200 OK\r\n\r\n"), "");
  // The spelling is replaced wherever the text occurs, even inside the longer name
  // X-Set-cookie-Note, while values and line ends stay as they were.
  EXPECT_EQ(NormaliseSetCookie("set-cookie: a=1\r\nSET-COOKIE: b=2\r\nX-Set-cookie-Note: c"),
            "Set-Cookie: a=1\r\nSet-Cookie: b=2\r\nX-Set-Cookie-Note: c");
}

TEST(BrowserCookies, ReadsTheStorePerHost) {
  auto& store = CookieStore::Instance();
  EXPECT_EQ(BrowserCookies("nothing.example"), "");

  store.SetCookie("shop.example", "plain", "1");
  StoredCookie httpOnly;
  httpOnly.domain = "shop.example";
  httpOnly.includeSubdomains = true;
  httpOnly.httpOnly = true;
  httpOnly.name = "Token";
  httpOnly.value = "abc:def";
  store.SetCookie(httpOnly);
  // The copy keeps the domain and differs in path and name, so its absence from the listing below
  // can only come from the path.
  StoredCookie deeper = httpOnly;
  deeper.path = "/only/here";
  deeper.name = "deep";
  store.SetCookie(deeper);
  StoredCookie other;
  other.domain = "elsewhere.example";
  other.name = "plain";
  other.value = "9";
  store.SetCookie(other);

  std::string all = BrowserCookies("shop.example");
  EXPECT_NE(all.find("plain=1"), std::string::npos);
  EXPECT_NE(all.find("Token=abc:def"), std::string::npos);
  EXPECT_EQ(all.find("deep="), std::string::npos);
  EXPECT_EQ(all.find("plain=9"), std::string::npos);
  // A cookie set through the three-argument form also counts for subdomains of its host.
  EXPECT_NE(BrowserCookies("www.shop.example").find("plain=1"), std::string::npos);

  // Lookup by name ignores case and answers with the caller's spelling, not the stored one.
  EXPECT_EQ(BrowserCookies("shop.example", "PLAIN"), "PLAIN=1");
  EXPECT_EQ(BrowserCookies("shop.example", "token"), "token=abc");  // a ":" ends the value
  EXPECT_EQ(BrowserCookies("shop.example", "missing"), "");

  store.SetCookieFromHeader("shop.example", "fresh=2; Path=/; Domain=.shop.example; HttpOnly");
  // Max-Age=0 removes the cookie, so the lookup below gives "" and not "plain=".
  store.SetCookieFromHeader("shop.example", "plain=; Max-Age=0; Domain=shop.example");
  // The Domain does not cover the sending host, so it has no effect and the cookie is filed under
  // shop.example.
  store.SetCookieFromHeader("shop.example", "stolen=1; Domain=other.example");
  EXPECT_EQ(BrowserCookies("shop.example", "fresh"), "fresh=2");
  EXPECT_EQ(BrowserCookies("shop.example", "plain"), "");
  EXPECT_EQ(BrowserCookies("other.example", "stolen"), "");
  EXPECT_EQ(BrowserCookies("shop.example", "stolen"), "stolen=1");
}

// A pipe in the jar's place would hang the program at its start.
TEST(CookieStore, APipeInTheFilesPlaceIsNamedNotRead) {
  test::TempDir dir;
  const auto file = dir.path() / "cookies.txt";
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  std::string problem;
  // Open still returns true here; the trouble is told through the problem text, which must contain
  // the path.
  EXPECT_TRUE(CookieStore::Instance().Open(file, &problem));
  EXPECT_NE(problem.find(file.string()), std::string::npos) << problem;
}

TEST(CookieStore, PersistsOwnerOnly) {
  test::TempDir dir;
  auto file = dir.path() / "cookies.txt";
  auto& store = CookieStore::Instance();
  // Cookies left by earlier tests would be saved along with this one and break the count of one
  // further down.
  store.Clear();
  ASSERT_TRUE(store.Open(file));
  StoredCookie cookie;
  cookie.domain = "keep.example";
  cookie.name = "session";
  cookie.value = "s3cr3t";
  cookie.httpOnly = true;
  cookie.secure = true;
  cookie.expires = 4102444800;  // 2100
  store.SetCookie(cookie);
  ASSERT_TRUE(store.Save());

  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600);
  std::string text = test::ReadFileBytes(file);
  EXPECT_NE(text.find("# Netscape HTTP Cookie File"), std::string::npos);
  // The path and the subdomain flag were not set above, so "/" and FALSE are the defaults. The
  // HttpOnly mark is a prefix on the domain, which makes the line start with "#" although it is
  // not a comment.
  EXPECT_NE(text.find("#HttpOnly_keep.example\tFALSE\t/\tTRUE\t4102444800\tsession\ts3cr3t"),
            std::string::npos);

  // Clear empties the memory but not the file, so the cookie found after the second Open must have
  // come from disk.
  store.Clear();
  EXPECT_TRUE(store.AllCookies().empty());
  ASSERT_TRUE(store.Open(file));
  auto cookies = store.AllCookies();
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_EQ(cookies[0].domain, "keep.example");
  EXPECT_TRUE(cookies[0].httpOnly);
  EXPECT_TRUE(cookies[0].secure);
  EXPECT_EQ(cookies[0].expires, 4102444800);
  EXPECT_EQ(cookies[0].value, "s3cr3t");
  store.Clear();
}

}  // namespace
}  // namespace plexomar
