#include "regex/regex_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using plexomar::RegexObject;
using plexomar::RegexReplace;

TEST(RegexObject, FindsAllMatchesIgnoringCaseAndHandsOutGroups) {
  RegexObject re;
  ASSERT_TRUE(re.Create("a(\\d+)"));
  EXPECT_EQ(re.Execute("A12 a3"), 2);
  EXPECT_EQ(re.MatchCount(), 2);
  EXPECT_EQ(re.MatchText(1), "A12");
  EXPECT_EQ(re.GroupText(2, 1), "3");
  EXPECT_EQ(re.GroupCount(), 1);
  // Indexes outside the matches or groups give empty texts.
  EXPECT_EQ(re.MatchText(0), "");
  EXPECT_EQ(re.MatchText(3), "");
  EXPECT_EQ(re.GroupText(1, 2), "");
  EXPECT_EQ(re.Pattern(), "a(\\d+)");
}

TEST(RegexObject, MatchesDeepInALongTextOutliveTheText) {
  RegexObject re;
  ASSERT_TRUE(re.Create("\"name\":\"(红色)\"(,\"x\")?|vid\":(\\d+)"));
  {
    std::string text(300000, ' ');
    text += "\"name\":\"红色\"";
    text += std::string(1000, '.');
    text += "vid\":28326";
    EXPECT_EQ(re.Execute(text), 2);
  }  // the getters keep their own copy of what they hand out
  EXPECT_EQ(re.MatchText(1), "\"name\":\"红色\"");
  EXPECT_EQ(re.GroupText(1, 1), "红色");
  EXPECT_EQ(re.GroupText(1, 2), "");
  EXPECT_EQ(re.GroupText(2, 1), "");
  EXPECT_EQ(re.GroupText(2, 3), "28326");
  EXPECT_EQ(re.Execute("nothing here"), 0);
  EXPECT_EQ(re.GroupText(1, 1), "");
}

TEST(RegexObject, NoMatchAndBadPatternGiveEmptyResults) {
  RegexObject re;
  ASSERT_TRUE(re.Create("x(y)"));
  EXPECT_EQ(re.Execute("abc"), 0);
  EXPECT_EQ(re.GroupCount(), 0);

  EXPECT_FALSE(re.Create("a(b"));
  EXPECT_EQ(re.Pattern(), "");
  EXPECT_EQ(re.Execute("ab"), 0);
  EXPECT_EQ(re.GroupText(1, 1), "");
  EXPECT_EQ(re.Replace("ab", "x"), "ab");
}

TEST(RegexObject, DotStopsAtLineFeedButClassesCrossLines) {
  RegexObject re;
  ASSERT_TRUE(re.Create("a.*b"));
  EXPECT_EQ(re.Execute("a\r\nb"), 0);
  ASSERT_TRUE(re.Create("a[\\s\\S]*?b"));
  EXPECT_EQ(re.Execute("a\r\nb"), 1);
}

TEST(RegexObject, LazyQuantifiersUnsetGroupsAndMultilineAnchors) {
  RegexObject re;
  ASSERT_TRUE(re.Create("\"original\":\"(.*?)\""));
  ASSERT_EQ(re.Execute(R"({"original":"a.jpg"},{"original":"b.jpg"})"), 2);
  EXPECT_EQ(re.GroupText(2, 1), "b.jpg");

  ASSERT_TRUE(re.Create("(x)|(y)"));
  ASSERT_EQ(re.Execute("y"), 1);
  EXPECT_EQ(re.GroupText(1, 1), "");
  EXPECT_EQ(re.GroupText(1, 2), "y");

  ASSERT_TRUE(re.Create("^k(\\d)$"));
  EXPECT_EQ(re.Execute("k1\nk2\nz"), 2);
}

TEST(RegexObject, WorksOnChineseTextAndSurvivesInvalidUtf8) {
  RegexObject re;
  ASSERT_TRUE(re.Create("(.*?):(.*?)，"));
  ASSERT_EQ(re.Execute("颜色:红色，尺码:L，"), 2);
  EXPECT_EQ(re.GroupText(1, 1), "颜色");
  EXPECT_EQ(re.GroupText(2, 2), "L");

  std::string broken = "ab\xff\xfe" "a12\xc3";
  ASSERT_TRUE(re.Create("a(\\d+)"));
  EXPECT_EQ(re.Execute(broken), 1);
  EXPECT_EQ(re.GroupText(1, 1), "12");
}

TEST(RegexObject, RunawayPatternEndsWithoutHanging) {
  RegexObject re;
  ASSERT_TRUE(re.Create("(a+)+$"));
  std::string text(5000, 'a');
  text += "b";
  re.Execute(text);  // must return; either no match or a stop at the limit
  EXPECT_EQ(re.MatchCount(), 0);
}

TEST(RegexObject, EmptyMatchesAdvanceByWholeCharacters) {
  RegexObject re;
  ASSERT_TRUE(re.Create("x*"));
  EXPECT_EQ(re.Replace("中a", "-"), "-中-a-");
}

TEST(RegexObject, GlobalOffFindsOnlyTheFirst) {
  RegexObject re;
  ASSERT_TRUE(re.Create("\\d", true, true, false));
  EXPECT_EQ(re.Execute("1 2 3"), 1);
  EXPECT_EQ(re.Replace("1 2 3", "x"), "x 2 3");
}

TEST(RegexObject, CopiesKeepTheirOwnMatches) {
  RegexObject a;
  ASSERT_TRUE(a.Create("(\\d)"));
  a.Execute("7");
  RegexObject b = a;
  b.Execute("8 9");
  EXPECT_EQ(a.MatchCount(), 1);
  EXPECT_EQ(a.GroupText(1, 1), "7");
  EXPECT_EQ(b.MatchCount(), 2);
}

struct ReplaceCase {
  const char* pattern;
  const char* text;
  const char* replacement;
  bool caseSensitive;
  const char* expected;
};

class RegexReplaceTable : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(RegexReplaceTable, Rewrites) {
  const auto& c = GetParam();
  EXPECT_EQ(RegexReplace(c.pattern, c.text, c.replacement, c.caseSensitive), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegexReplaceTable,
    ::testing::Values(
        // Drops the middle group of every match.
        ReplaceCase{"(:.[^:]*?)(，)(.[^:]*?，)", "a:b，c，d:e，f，", "$1$3", true, "a:bc，d:ef，"},
        ReplaceCase{"<a(.+?)>|</a>", "x<A href=1>y</A>z", "", false, "xyz"},
        ReplaceCase{"<a(.+?)>|</a>", "x<A href=1>y</A>z", "", true, "x<A href=1>y</A>z"},
        ReplaceCase{"(b)", "abc", "[$1$$$&]", true, "a[b$b]c"},
        // $10 with one group means group 1 then "0"; a missing group stays literal.
        ReplaceCase{"(b)", "abc", "$10$2", true, "ab0$2c"},
        ReplaceCase{"(", "abc", "x", true, "abc"}));

namespace plexomar {
namespace {

// Tried only at given starts, a pattern finds what a whole scan finds as long
// as the starts include every place a match can begin; a start inside an
// earlier match is passed over, as the scan would pass over it.
TEST(RegexObject, ExecuteAtMatchesAsTheScanDoesFromTheGivenStarts) {
  const std::string text = R"({"name":"A","pid":1},{"NAME":"a","pid":22},{"name":"b","pid":3},{"name":"a","pid":4})";
  RegexObject scan, at;
  scan.Create(R"(name":"a","pid":(\d*?)})");
  at.Create(R"(name":"a","pid":(\d*?)})");
  std::vector<std::size_t> starts;
  for (std::size_t p = text.find("ame\""); p != std::string::npos; p = text.find("ame\"", p + 1))
    starts.push_back(p - 1);  // every "name" key, whatever its case
  for (std::size_t p = text.find("AME\""); p != std::string::npos; p = text.find("AME\"", p + 1))
    starts.push_back(p - 1);
  std::sort(starts.begin(), starts.end());
  ASSERT_EQ(scan.Execute(text), 3);
  ASSERT_EQ(at.ExecuteAt(text, starts), 3);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(at.GroupText(i, 1), scan.GroupText(i, 1));

  // A lazy group that runs on past the first object, and starts within it.
  RegexObject lazy;
  lazy.Create(R"(name":"a",.*?"pid":4)");
  EXPECT_EQ(lazy.ExecuteAt(text, {2, 23, 25, 70}), 1);
  EXPECT_EQ(lazy.MatchText(1).substr(0, 10), "name\":\"A\",");
  EXPECT_EQ(lazy.ExecuteAt(text, {}), 0);

  RegexObject first;
  first.Create(R"(name":"a")", true, true, false);
  EXPECT_EQ(first.ExecuteAt(text, starts), 1);
}

}  // namespace
}  // namespace plexomar
