#include "generate/hyperlink_step.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "support/recording_run_host.h"

namespace plexomar {
namespace {

struct LinkCase {
  const char* what;
  HyperlinkMode mode;
  const char* replacement;
  std::string text;
  std::string expected;
};

TEST(ApplyHyperlinkMode, TreatsLinksByMode) {
  const std::vector<LinkCase> cases = {
      {"keep leaves links", HyperlinkMode::Keep, "", "<a href=\"\"http://x/\"\">t</a>",
       "<a href=\"\"http://x/\"\">t</a>"},
      {"remove keeps the link text", HyperlinkMode::Remove, "",
       "<p><a href=\"\"http://x/\"\" target=\"\"_blank\"\">t</a></p>", "<p>t</p>"},
      {"remove ignores case", HyperlinkMode::Remove, "", "<A HREF=\"\"x\"\">t</A>", "t"},
      {"remove takes tags that only begin with <a", HyperlinkMode::Remove, "",
       "<abbr title=\"\"y\"\">z</abbr><area shape=\"\"r\"\">", "z</abbr>"},
      {"remove takes a bare anchor up to its closing tag", HyperlinkMode::Remove, "",
       "x<a>gone</a>y", "xy"},
      {"remove takes single-quoted targets too", HyperlinkMode::Remove, "",
       "<a href='x'>t</a>", "t"},
      {"replace points targets at the address", HyperlinkMode::Replace, "http://shop/",
       "<a href=\"\"http://x/1\"\" id=\"\"k\"\">t</a><A HREF=\"\"y\"\">u</A>",
       "<a href=\"\"http://shop/\"\" id=\"\"k\"\">t</a><A href=\"\"http://shop/\"\">u</A>"},
      {"replace leaves single-quoted and bare targets", HyperlinkMode::Replace, "http://shop/",
       "<a href='x'>t</a><a href=y>u</a>", "<a href='x'>t</a><a href=y>u</a>"},
      {"replace: $1 in the address is the old target", HyperlinkMode::Replace,
       "http://r/?from=$1", "<a href=\"\"http://x/\"\">t</a>",
       "<a href=\"\"http://r/?from=http://x/\"\">t</a>"},
      {"replace with an empty address empties targets", HyperlinkMode::Replace, "",
       "<a href=\"\"http://x/\"\">t</a>", "<a href=\"\"\"\">t</a>"},
      {"replace spans a line break inside the target", HyperlinkMode::Replace, "z",
       "href=\"\"a\r\nb\"\"", "href=\"\"z\"\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ApplyHyperlinkMode(c.text, c.mode, c.replacement), c.expected) << c.what;
}

// Two records of a package, field quotes still "|*|": the targets of both
// descriptions change, every field quote and the other fields stay.
TEST(ApplyHyperlinkMode, RunsOverAWholePackage) {
  const std::string package =
      "|*|标题一|*|,|*|<a href=\"\"http://a/\"\">一</a>|*|,1\r\n"
      "|*|标题二|*|,|*|<div><A href=\"\"http://b/\"\">二</A></div>|*|,2\r\n";
  EXPECT_EQ(ApplyHyperlinkMode(package, HyperlinkMode::Remove, ""),
            "|*|标题一|*|,|*|一|*|,1\r\n|*|标题二|*|,|*|<div>二</div>|*|,2\r\n");
  EXPECT_EQ(ApplyHyperlinkMode(package, HyperlinkMode::Replace, "http://c/"),
            "|*|标题一|*|,|*|<a href=\"\"http://c/\"\">一</a>|*|,1\r\n"
            "|*|标题二|*|,|*|<div><A href=\"\"http://c/\"\">二</A></div>|*|,2\r\n");
}

TEST(ApplyHyperlinkMode, HandlesALargePackage) {
  std::string package;
  for (int i = 0; i < 20000; ++i)
    package += "|*|<p>text " + std::to_string(i) + " <a href=\"\"http://x/" + std::to_string(i) +
               "\"\">link</a></p>|*|\r\n";
  const std::string removed = ApplyHyperlinkMode(package, HyperlinkMode::Remove, "");
  EXPECT_EQ(removed.find("<a"), std::string::npos);
  EXPECT_NE(removed.find("text 19999 link</p>"), std::string::npos);
  const std::string replaced = ApplyHyperlinkMode(package, HyperlinkMode::Replace, "R");
  EXPECT_EQ(replaced.find("http://x/"), std::string::npos);
  EXPECT_NE(replaced.find("text 19999 <a href=\"\"R\"\">link</a>"), std::string::npos);
}

TEST(NeedsLinkProcessing, LooksForLowerCaseHrefOutsideKeepMode) {
  EXPECT_TRUE(NeedsLinkProcessing("|*|a href in a title|*|", HyperlinkMode::Remove));
  EXPECT_TRUE(NeedsLinkProcessing("<a href=x>", HyperlinkMode::Replace));
  EXPECT_FALSE(NeedsLinkProcessing("<A HREF=\"\"x\"\">", HyperlinkMode::Remove));
  EXPECT_FALSE(NeedsLinkProcessing("<a href=x>", HyperlinkMode::Keep));
  EXPECT_FALSE(NeedsLinkProcessing("", HyperlinkMode::Remove));
}

using RecordingHost = test::RecordingRunHost;

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(ProcessDescriptionLinks, LogsAroundTheWorkAndReadsSettingsLive) {
  RecordingHost host;
  host.settings.hyperlinkMode = HyperlinkMode::Replace;
  host.settings.hyperlinkReplacement = "http://mine/";
  std::string package = "|*|<a href=\"\"http://x/\"\">t</a>|*|";
  ProcessDescriptionLinks(package, host);
  EXPECT_EQ(package, "|*|<a href=\"\"http://mine/\"\">t</a>|*|");
  ASSERT_EQ(host.log.size(), 2u);
  EXPECT_TRUE(EndsWith(host.log[0], "  根据设置，正在进行描述超链接处理……\r\n"));
  EXPECT_TRUE(EndsWith(host.log[1], "  描述超链接处理完毕\r\n"));
  EXPECT_NE(host.log[1].find("年"), std::string::npos);  // begins with the time text

  // Nothing to do: no lines, text untouched.
  for (HyperlinkMode mode : {HyperlinkMode::Keep, HyperlinkMode::Remove}) {
    RecordingHost quiet;
    quiet.settings.hyperlinkMode = mode;
    std::string text = mode == HyperlinkMode::Keep ? "<a href=x>t</a>" : "<A HREF=x>t</A>";
    const std::string before = text;
    ProcessDescriptionLinks(text, quiet);
    EXPECT_EQ(text, before);
    EXPECT_TRUE(quiet.log.empty());
  }
}

}  // namespace
}  // namespace plexomar
