/*
 * Checks the text helpers around an item's description with literal input: finding the address it
 * loads from, taking its HTML out of a script, judging downloaded picture bytes, and preparing
 * picture and file addresses. No test hands anything to another, so they need no fixture or order.
 * An address or description that cannot be read is expected as an empty string.
 */
#include "generate/description_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plexomar {
namespace {

using namespace std::string_literals;

TEST(DescriptionAddress, TakesTheTfsUrlAttribute) {
  EXPECT_EQ(DescriptionAddress("<div id=\"desc-lazyload-container\" data-tfs-url=\"https://"
                               "itemcdn.tmall.com/1688offer/icoss3.html\" data-enable=\"true\">"),
            "https://itemcdn.tmall.com/1688offer/icoss3.html");
  EXPECT_EQ(DescriptionAddress("<div data-tfs-url='x'>"), "");
  EXPECT_EQ(DescriptionAddress(""), "");
}

TEST(DescriptionFromDescScript, CompletesSchemelessAddresses) {
  const std::string page =
      "var desc='<p><img src=\"//img.alicdn.com/a.jpg\"/><a href=\"//x.com/\">k</a>"
      "<img src='//keep.com/b.jpg'><img src=\"https://c.com/c.jpg\"></p>';\n";
  // The quotes decide: the double-quoted addresses starting with // gain http:, while the
  // single-quoted one and the full https one stay as they were.
  EXPECT_EQ(DescriptionFromDescScript(page),
            "<p><img src=\"http://img.alicdn.com/a.jpg\"/><a href=\"http://x.com/\">k</a>"
            "<img src='//keep.com/b.jpg'><img src=\"https://c.com/c.jpg\"></p>");
  EXPECT_EQ(DescriptionFromDescScript("var offer_details={\"content\":\"x\"};"), "");
}

TEST(IsBadImageBody, KnowsTheMissingImageForms) {
  const std::string placeholder =
      "\x47\x49\x46\x38\x39\x61\x01\x00\x01\x00\x91\x00\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"
      "\x00\x00\x00\x21\xF9\x04\x01\x00\x00\x02\x00\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02"
      "\x02\x54\x01\x00\x3B"s;
  // The s suffix keeps the zero bytes; read as a plain C string, the literal would end after 7 of
  // its 49 bytes.
  ASSERT_EQ(placeholder.size(), 49u);
  struct Case {
    const char* what;
    std::string bytes;
    bool bad;
  };
  // The search for 404 ends at the first zero byte, so the same digits later in binary picture
  // data do not count. The literal before "404" is split because a hex escape would swallow the
  // digits after it.
  const std::vector<Case> cases = {
      {"empty", "", true},
      {"placeholder gif", placeholder, true},
      {"placeholder with one more byte", placeholder + "x", false},
      {"error page", "<html><title>404 Not Found</title></html>", true},
      {"404 before the first zero byte", "xx404\0yy"s, true},
      {"404 only after the first zero byte", "\xFF\xD8\xFF\xE0\0\x10" "404"s, false},
      {"jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, false},
      {"text without 404", "not an image", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsBadImageBody(c.bytes), c.bad) << c.what;
}

TEST(ImageRequestAddress, TurnsAmpEntitiesIntoAmpersands) {
  // A single replacing pass over &amp;amp; would leave &amp; behind, but one bare ampersand is
  // expected.
  EXPECT_EQ(ImageRequestAddress("http://a/b.jpg?x=1&amp;y=2&amp;amp;z"),
            "http://a/b.jpg?x=1&y=2&z");
}

TEST(ReplaceIgnoringCase, ReplacesEveryOccurrenceInAnyCase) {
  struct Case {
    std::string text, from, to, expected;
  };
  // Matches are taken left to right without overlap: in aAa the first match uses up two letters,
  // giving La. An empty search text changes nothing.
  const std::vector<Case> cases = {
      {"a HTTP://X/1.JPG b http://x/1.jpg", "http://x/1.jpg", "L", "a L b L"},
      {"http://x/1.jpghttp://x/1.jpg", "http://x/1.jpg", "", ""},
      {"no match here", "http://x", "L", "no match here"},
      {"中文http://X中文", "http://x", "文", "中文文中文"},
      {"abc", "", "L", "abc"},
      {"xAAAa", "aa", "L", "xLL"},
      {"aAa", "aa", "L", "La"},
      {"short", "much longer needle", "L", "short"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceIgnoringCase(c.text, c.from, c.to), c.expected) << c.text;
}

TEST(FileUrl, GivesAProperFileAddress) {
  EXPECT_EQ(FileUrl("/home/u/pkg/标题/abc.jpg"), "file:///home/u/pkg/标题/abc.jpg");
  // Unencoded, # and ? would start a fragment or query and % an escape.
  EXPECT_EQ(FileUrl("/home/u/my pkg/a#b%c?d\"e.jpg"),
            "file:///home/u/my%20pkg/a%23b%25c%3Fd%22e.jpg");
  const std::string relative = FileUrl("rel/a.jpg");
  EXPECT_EQ(relative.rfind("file:///", 0), 0u) << relative;
  EXPECT_NE(relative.find("/rel/a.jpg"), std::string::npos);
}

}  // namespace
}  // namespace plexomar
