/*
 * Checks how SplitUrl breaks an address into host, port, path and security flag, and how Address
 * puts the parts together again in a normal form.
 */
#include "web/url_parts.h"

#include <gtest/gtest.h>

namespace plexomar {
namespace {

TEST(UrlParts, ReadsHostPortAndPath) {
  struct Case {
    const char* url;
    const char* host;
    int port;
    const char* path;
    bool secure;
    bool valid;
  };
  // A missing or empty port gives the scheme's default, 80 or 443, and text before the scheme is
  // skipped. Port 65536 is one above the highest, so that address is invalid.
  const Case cases[] = {
      {"HTTP://Example/x", "example", 80, "/x", false, true},
      {"https://Detail.1688.com/offer/1.html?a=B", "detail.1688.com", 443, "/offer/1.html?a=B",
       true, true},
      {"HTTPS://a.com:8443", "a.com", 8443, "/", true, true},
      {"example.com/Path", "example.com", 80, "/Path", false, true},
      {"http://a.com?x=1", "a.com", 80, "/?x=1", false, true},
      {"http://a.com/p#frag", "a.com", 80, "/p", false, true},
      {"http://127.0.0.1:8080/echo", "127.0.0.1", 8080, "/echo", false, true},
      {"http://a.com:/x", "a.com", 80, "/x", false, true},
      {"http://[::1]:9000/x", "[::1]", 9000, "/x", false, true},
      {"go to http://a.com/X", "a.com", 80, "/X", false, true},
      {"", "", 80, "/", false, false},
      {"http://", "", 80, "/", false, false},
      {"://x", "", 80, "/", false, false},
      {"http://a.com:65536/", "a.com", 80, "/", false, false},
      {"http://a.com:99999999999999999999/", "a.com", 80, "/", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto parts = SplitUrl(c.url);
    EXPECT_EQ(parts.valid, c.valid);
    // For an invalid address just the flag is checked; the other columns of those rows are not
    // compared.
    if (!c.valid) continue;
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.port, c.port);
    EXPECT_EQ(parts.path, c.path);
    EXPECT_EQ(parts.secure, c.secure);
  }
}

TEST(UrlParts, AddressForTheClient) {
  // The host is lowercased and the space becomes %20. Below, port 443 is dropped as the https
  // default, while 81 is kept.
  EXPECT_EQ(SplitUrl("HTTP://Example/x y").Address(), "http://example/x%20y");
  EXPECT_EQ(SplitUrl("https://a.com:443/p?q").Address(), "https://a.com/p?q");
  EXPECT_EQ(SplitUrl("a.com:81").Address(), "http://a.com:81/");
}

}  // namespace
}  // namespace plexomar
