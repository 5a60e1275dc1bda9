/*
 * Checks the text helpers with fixed tables of input and expected result: cutting text between
 * markers, hashing, URL and regex escaping, dates, unpacking gzip and case-blind search. Most
 * helpers are called directly and judged by their return value alone. Two get a partner: escaped
 * patterns are run through RegexObject, and the unpacker is fed by a small zlib packer in this
 * file. The search is also compared with a simple reference search on random texts. The tests
 * share no state and can run in any order.
 */
#include "web/text_utils.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "regex/regex_object.h"
#include "web/encoding.h"

using namespace plexomar;

struct BetweenCase {
  std::string text, left, right;
  int start;
  bool ignoreCase;
  std::string expected;
};

TEST(TextBetween, Table) {
  // The marker "#引号" stands for a double quote, which is why the first row finds b. In "x[1]y[2]"
  // a start of 4 is already past the first "[" at position 2, so the next one, at 6, gives "2". A
  // marker that is missing gives "", the same as nothing between the markers.
  const BetweenCase cases[] = {
      {"a\"b\"c", "#引号", "#引号", 1, false, "b"},
      {"abc[", "[", "]", 1, false, ""},            // left marker at the very end
      {"x[1]y[2]", "[", "]", 1, false, "1"},
      {"x[1]y[2]", "[", "]", 4, false, "2"},       // 1-based start
      {"x[1]y[2]", "[", "]", 0, false, "1"},       // below 1 counts as 1
      {"x[1]y[2]", "[", "]", 99, false, ""},       // start beyond the text
      {"TITLE<T>x</t>", "<t>", "</T>", 1, true, "x"},
      {"TITLE<T>x</t>", "<t>", "</T>", 1, false, ""},
      {"aXb", "a", "", 1, false, ""},              // empty right marker: "" text between
      {"", "a", "b", 1, false, ""},
      {"「标题」中文", "「", "」", 1, false, "标题"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextBetween(c.text, c.left, c.right, c.start, c.ignoreCase), c.expected)
        << c.text << " / " << c.left << " / " << c.right;
}

TEST(TextBeforeAndAfter, Table) {
  EXPECT_EQ(TextBefore("ab、cd、e", "、"), "ab");
  // The first "、" begins at position 3, so a search from 4 finds the second one. The result still
  // reaches back to the beginning of the text and not just to the start position.
  EXPECT_EQ(TextBefore("ab、cd、e", "、", 4), "ab、cd");
  EXPECT_EQ(TextBefore("abc", "x"), "");
  EXPECT_EQ(TextBefore("aBc", "b", -5, true), "a");
  EXPECT_EQ(TextAfterLast("a/b/c", "/"), "c");
  // The start bounds a backward search: from position 3 the nearest "/" to the left is at 2,
  // leaving "b/c".
  EXPECT_EQ(TextAfterLast("a/b/c", "/", 3), "b/c");
  EXPECT_EQ(TextAfterLast("abc", "/"), "");
  // A marker at the very end leaves nothing after it, so the result equals that of a marker not
  // found.
  EXPECT_EQ(TextAfterLast("X.JPG", ".jpg", -1, true), "");
  EXPECT_EQ(TextAfterLast("a", "abc"), "");
}

TEST(TextAfterOrBetween, SetCookieLines) {
  const std::string line = "Set-Cookie: sid=abc; path=/";
  EXPECT_EQ(TextAfterOrBetween(line, "=", ";"), "abc");
  // The blank after the colon is kept; trimming is left to the caller.
  EXPECT_EQ(TextAfterOrBetween(line, "Set-Cookie:", ";"), " sid=abc");
  // An empty right marker means up to the end, and an empty left one, in the next check, from the
  // beginning. This differs from TextBetween, where an empty right marker gives "".
  EXPECT_EQ(TextAfterOrBetween(line, "path", ""), "=/");
  EXPECT_EQ(TextAfterOrBetween(line, "", ";"), "Set-Cookie: sid=abc");
  EXPECT_EQ(TextAfterOrBetween(line, "nope", ";"), "");
  // A right marker that is named but missing gives "", not the rest of the text.
  EXPECT_EQ(TextAfterOrBetween("a=1", "=", ";"), "");
}

TEST(Md5AndHex, PublishedValuesAndShortForm) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // The short form is the middle half of the digest: 16 of the 32 digits, from the ninth on.
  EXPECT_EQ(Md5Hex("abc", true), std::string("900150983cd24fb0d6963f7d28e17f72").substr(8, 16));
  // Chinese text is hashed over its GBK bytes ("中" is D6 D0 in GBK).
  EXPECT_EQ(Md5Hex("中"), Md5HexOfBytes("\xD6\xD0"));
  EXPECT_EQ(HexText(std::string("\x00\xAB", 2)), "00AB");
  EXPECT_EQ(HexText(""), "");
}

TEST(UrlEncode, Table) {
  EXPECT_EQ(UrlEncode("a b/", true), "a%20b%2F");
  // Without the second argument even letters are escaped; with it, letters, digits, "-" and "."
  // stay, while "_" and "~" are still escaped.
  EXPECT_EQ(UrlEncode("ab"), "%61%62");
  EXPECT_EQ(UrlEncode(""), "");
  EXPECT_EQ(UrlEncode("中", true), "%D6%D0");           // GBK bytes
  EXPECT_EQ(UrlEncode("中", true, true), "%E4%B8%AD");  // UTF-8 on request
  EXPECT_EQ(UrlEncode("A-z.9_~", true), "A-z.9%5F%7E");
}

// Outside texts (SKU values, attribute names) go into patterns: each must
// match itself and nothing a metacharacter would let it match.
TEST(RegexEscape, TheTextMatchesOnlyItself) {
  // The lookalike is a text that must not match once the pattern is escaped. Taken as a pattern,
  // "2.5米" would match "2x5米", because the dot stands for any character.
  struct Case {
    std::string text, lookalike;
  };
  const std::vector<Case> cases = {
      {"XL(120-130斤)", "XL120-130斤"},
      {"2.5米", "2x5米"},
      {"a|b", "b"},
      {"[红]", "红"},
      {"a+", "aa"},
      {"x*", "xx"},
      {"?^${1}", "$$$"},
      {"c:\\d", "c:5"},
      {"1/2", "1\\/2"},
      {"(?i)A", "a"},
      {"\\Q.\\E", "x"},
      {"{2}", "{22}"},
  };
  for (const Case& c : cases) {
    RegexObject pattern;
    ASSERT_TRUE(pattern.Create(RegexEscape(c.text), false)) << c.text;
    // The brackets around the text show that it is found inside a longer one. Execute returns the
    // number of matches, and MatchText counts them from 1.
    EXPECT_EQ(pattern.Execute("<" + c.text + ">"), 1) << c.text;
    EXPECT_EQ(pattern.MatchText(1), c.text);
    EXPECT_EQ(pattern.Execute("<" + c.lookalike + ">"), 0) << c.text;
  }
  // JSON may write "/" as "\/", so the pattern asks for a backslash before the slash: it matches
  // a\/b.c and not a/b.c.
  EXPECT_EQ(RegexEscapeJson("a/b.c"), "a\\\\\\/b\\.c");
}

TEST(UnixTimestamp, IsTheRealEpochInBothForms) {
  const std::string ms = UnixTimestamp();
  const std::string s = UnixTimestamp(true);
  EXPECT_EQ(ms.size(), 13u);
  EXPECT_EQ(s.size(), 10u);
  // The clock is read after both stamps were made, so two seconds of difference are allowed for a
  // second that ticks over in between.
  const long long now = static_cast<long long>(time(nullptr));
  EXPECT_LE(std::llabs(std::stoll(s) - now), 2);
  EXPECT_LE(std::llabs(std::stoll(ms) / 1000 - now), 2);
}

TEST(DateHelpers, FormatWeekAndDays) {
  EXPECT_EQ(FormatDateTime({2017, 5, 8, 9, 3, 7}, "yyyy-mm-dd", ""), "2017-05-08");
  // In the date picture mm and MM both mean the month; in the time picture mm means minutes, here
  // 03.
  EXPECT_EQ(FormatDateTime({2017, 5, 8, 9, 3, 7}, "yyyy-MM-dd", " HH:mm:ss"), "2017-05-08 09:03:07");
  EXPECT_EQ(FormatDateTime({2017, 5, 8}, "yy", "HH:mm"), "00:00");  // short date picture unused
  EXPECT_EQ(FormatDateTime({2017, 2, 30}, "yyyy-mm-dd", ""), "");    // not a date
  // 2017-01-01 was a Sunday: d = 0 + 1 → week 1; 2017-01-07 (Saturday): d = 7 → week 1.
  EXPECT_EQ(WeekOfYear({2017, 1, 1}), 1);
  EXPECT_EQ(WeekOfYear({2017, 1, 7}), 1);
  EXPECT_EQ(WeekOfYear({2017, 1, 8}), 2);
  // 1 January 2016 was a Friday, 5 when Sunday is 0, and 31 December was day 366: d = 5 + 366 =
  // 371, exactly 53 weeks of 7.
  EXPECT_EQ(WeekOfYear({2016, 12, 31}), 53);
  // 2016 is a leap year: four days lead to 29 February and four more to 4 March.
  const DateTime d = AddDays({2016, 2, 25}, 8);
  EXPECT_EQ(FormatDateTime(d, "yyyy-mm-dd", ""), "2016-03-04");
  EXPECT_EQ(FormatDateTime(AddDays({2016, 12, 31}, 1), "yyyy-mm-dd", ""), "2017-01-01");
}

namespace {
std::string Gzip(const std::string& data) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // compressBound allows for the zlib wrapper; the extra 64 bytes leave room for the larger gzip
  // one, so that a single deflate call can finish.
  std::string out(compressBound(data.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = data.size();
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = out.size();
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}
}  // namespace

TEST(GzipInflate, WholeTruncatedAndGarbage) {
  std::string data;
  // Changing numbers keep the packed data long enough that half of it still unpacks to something.
  for (int i = 0; i < 20000; ++i) data += std::to_string(i * 7919 % 1000) + ",";
  const std::string gz = Gzip(data);
  EXPECT_EQ(GzipInflate(gz), data);
  const std::string partial = GzipInflate(gz.substr(0, gz.size() / 2));
  EXPECT_FALSE(partial.empty());
  EXPECT_EQ(data.compare(0, partial.size(), partial), 0);  // a prefix of the real data
  EXPECT_EQ(GzipInflate("not gzip at all"), "");
  EXPECT_EQ(GzipInflate(""), "");

  // Unpacking stops at the limit: beyond it there is no answer at all.
  bool over = false;
  EXPECT_EQ(GzipInflate(gz, data.size(), &over), data);
  EXPECT_FALSE(over);
  // The limit is inclusive: exactly the data's size passes, one byte less gives "" and sets the
  // flag, with no partial text as for a truncated input.
  EXPECT_EQ(GzipInflate(gz, data.size() - 1, &over), "");
  EXPECT_TRUE(over);
}

TEST(SmallHelpers, TrimReplaceLower) {
  EXPECT_EQ(Trim("  a b \r\n"), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(ReplaceAll("a|*|b|*|", "|*|", "\""), "a\"b\"");
  EXPECT_EQ(AsciiLower("HTTP://Ex中"), "http://ex中");
}

// The case-blind search skips ahead by the needle's bytes: every alignment of
// a match, overlapping prefixes and bytes above ASCII must still be found,
// and at the first position, as a plain position-by-position search finds it.
TEST(FindText, IgnoringCaseFindsTheFirstMatchAsAPlainSearchDoes) {
  struct Case {
    std::string_view text, needle;
    std::size_t from, expected;
  };
  // Positions count bytes from 0. In "aaaB" the try at 0 fails on its third byte and the match
  // starts at 1, inside the part already compared. An empty needle is found at the start position
  // itself.
  const Case cases[] = {
      {"<TITLE>security-X5</TITLE>", "<title>SECURITY-x5</title>", 0, 0},
      {"abcABC", "abc", 1, 3},
      {"aaaB", "aab", 0, 1},
      {"xx亲，小二正忙", "亲，小二", 0, 2},
      {"ab", "abc", 0, std::string_view::npos},
      {"abc", "c", 3, std::string_view::npos},
      {"abc", "", 2, 2},
      {"abc", "a", 9, std::string_view::npos},
      {"Set-Cookie: a\r\nSET-COOKIE: b", "set-cookie", 1, 15},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindText(c.text, c.needle, c.from, true), c.expected) << c.text << " / " << c.needle;

  // Long texts are searched a window at a time: a match across the seam of
  // two windows, one at the very end, and a needle longer than a window.
  for (std::size_t at : {std::size_t{0}, std::size_t{8190}, std::size_t{16383}, std::size_t{19994}}) {
    std::string text(20000, 'x');
    text.replace(at, 6, "NeEdLe");
    EXPECT_EQ(FindText(text, "needle", 0, true), at);
    EXPECT_EQ(FindText(text, "needle", at + 1, true), std::string_view::npos);
  }
  std::string longText(30000, 'a');
  // The needle is 9002 bytes long and, but for its two ends, equal to the filler when case is
  // ignored, so long stretches look like a match until an end is compared.
  const std::string longNeedle = "B" + std::string(9000, 'A') + "b";
  longText.replace(12345, longNeedle.size(), longNeedle);
  EXPECT_EQ(FindText(longText, longNeedle, 0, true), 12345u);

  // The reference tries one position after another and folds only A to Z. When from lies too far
  // back for the needle to fit, the loop doesn't run and npos is returned.
  auto plain = [](std::string_view text, std::string_view needle, std::size_t from) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    for (std::size_t pos = from; pos + needle.size() <= text.size(); ++pos) {
      std::size_t k = 0;
      while (k < needle.size() && fold(text[pos + k]) == fold(needle[k])) ++k;
      if (k == needle.size()) return pos;
    }
    return std::string_view::npos;
  };
  // A fixed seed draws the same texts on every run, so a failure can be repeated.
  std::mt19937 random(7);
  // So few different bytes make matches and near matches frequent; the last two lie above ASCII
  // and must not be folded.
  const std::string alphabet = "aAbB\xE4\xB8";
  auto draw = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += alphabet[random() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::string text = draw(random() % 40), needle = draw(1 + random() % 5);
    // The start may lie beyond a short text, since texts have 0 to 39 bytes and starts go up to 7.
    const std::size_t from = random() % 8;
    ASSERT_EQ(FindText(text, needle, from, true), plain(text, needle, from)) << text << " / " << needle;
  }
}
