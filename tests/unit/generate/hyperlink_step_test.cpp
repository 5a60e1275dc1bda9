#include "generate/hyperlink_step.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "regex/regex_object.h"
#include "generate/package_check.h"
#include "generate/package_writer.h"
#include "support/recording_run_host.h"
#include "web/encoding.h"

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
      {"remove takes single-quoted targets too", HyperlinkMode::Remove, "", "<a href='x'>t</a>",
       "t"},
      {"replace points targets at the address", HyperlinkMode::Replace, "http://shop/",
       "<a href=\"\"http://x/1\"\" id=\"\"k\"\">t</a><A HREF=\"\"y\"\">u</A>",
       "<a href=\"\"http://shop/\"\" id=\"\"k\"\">t</a><A href=\"\"http://shop/\"\">u</A>"},
      {"replace leaves single-quoted and bare targets", HyperlinkMode::Replace, "http://shop/",
       "<a href='x'>t</a><a href=y>u</a>", "<a href='x'>t</a><a href=y>u</a>"},
      {"replace: $1 in the address is the old target", HyperlinkMode::Replace, "http://r/?from=$1",
       "<a href=\"\"http://x/\"\">t</a>", "<a href=\"\"http://r/?from=http://x/\"\">t</a>"},
      {"replace with an empty address empties targets", HyperlinkMode::Replace, "",
       "<a href=\"\"http://x/\"\">t</a>", "<a href=\"\"\"\">t</a>"},
      {"replace spans a line break inside the target", HyperlinkMode::Replace, "z",
       "href=\"\"a\r\nb\"\"", "href=\"\"z\"\""},
      {"replace doubles the address's quotes", HyperlinkMode::Replace, "http://r/?q=\"1\"",
       "<a href=\"\"x\"\">t</a>", "<a href=\"\"http://r/?q=\"\"1\"\"\"\">t</a>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ApplyHyperlinkMode(c.text, c.mode, c.replacement), c.expected) << c.what;
}

std::string Records(const ItemRecord& r, PackageFormat format, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += RecordLine(r, format);
  return text;
}

constexpr PackageFormat kFormats[] = {PackageFormat::TaobaoCsv, PackageFormat::BusinessAssistant};

// A "<a" in a title with no ">" after it in the title: the pass must not run
// from it into the description and swallow the separators in between.
TEST(ApplyHyperlinkModeToPackage, KeepsEveryRecordWhole) {
  ItemRecord r;
  r.title = "A4<a4纸";
  r.cid = "50010850";
  r.num = "10";
  r.price = "9.90";
  r.cateProps = "20000:3275069;";
  r.description = "<p>前<a href=\"\"http://x/\"\" target=\"\"_blank\"\">店铺</a>后</p>";
  r.productFeatureList = "<a 品牌";
  struct Mode {
    HyperlinkMode mode;
    const char* address;
    const char* description;  // as the file holds it
  };
  const Mode modes[] = {
      {HyperlinkMode::Remove, "", "<p>前店铺后</p>"},
      {HyperlinkMode::Replace, "http://mine/",
       "<p>前<a href=\"http://mine/\" target=\"_blank\">店铺</a>后</p>"},
      {HyperlinkMode::Replace, "http://mine/?a=\"b\"&c",
       "<p>前<a href=\"http://mine/?a=\"b\"&c\" target=\"_blank\">店铺</a>后</p>"},
  };
  for (const PackageFormat format : kFormats) {
    for (const Mode& m : modes) {
      const std::string text =
          ApplyHyperlinkModeToPackage(Records(r, format, 3), format, m.mode, m.address);
      const std::string bytes = PackageFileBytes(text, format);
      const PackageReport report = CheckPackageBytes(bytes, {});
      const std::string what = std::to_string(static_cast<int>(format)) + " " + m.address;
      EXPECT_EQ(report.records, 3) << what;
      EXPECT_EQ(report.ErrorCount(), 0) << what;
      std::vector<std::vector<std::string>> rows;
      if (format == PackageFormat::TaobaoCsv) {
        ASSERT_TRUE(test::ParseCsvRecords(GbkToUtf8(bytes), rows)) << what;
        ASSERT_EQ(rows.size(), 6u) << what;
        for (std::size_t i = 3; i < rows.size(); ++i) {
          ASSERT_EQ(rows[i].size(), 49u) << what;
          EXPECT_EQ(rows[i][0], "A4<a4纸") << what;
          EXPECT_EQ(rows[i][20], m.description) << what;
          EXPECT_EQ(rows[i][21], "20000:3275069;") << what;
        }
      } else {
        const std::string header = BusinessAssistantHeaderBytes();
        const std::string utf8 =
            Utf16LeToUtf8(bytes.substr(header.size(), bytes.size() - header.size() - 2));
        for (std::size_t start = 0, end; (end = utf8.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
          rows.emplace_back();
          ASSERT_TRUE(SplitQuotedRecord(utf8.substr(start, end - start), '\t', rows.back()));
        }
        ASSERT_EQ(rows.size(), 3u) << what;
        for (const auto& row : rows) {
          ASSERT_EQ(row.size(), 25u) << what;
          EXPECT_EQ(row[1], "A4<a4纸") << what;
          EXPECT_EQ(row[7], m.description) << what;
          EXPECT_EQ(row[9], "<a 品牌") << what;
        }
      }
    }
  }
}

// Where no other field holds "<a", the pass gives what the pattern gave over
// the whole package text, whatever the descriptions hold.
TEST(ApplyHyperlinkModeToPackage, MatchesTheWholeTextPassWhenOnlyDescriptionsHoldLinks) {
  const std::string descriptions[] = {
      "<a href=\"\"http://a/\"\">一</a>",
      "<div><A HREF=\"\"http://b/\"\">二</A></div>\r\n<a href=\"\"c\"\">三</a>",
      "lone \" quote <a href=\"\"x\"\">t</a>",
      "marker |*| inside <a href=\"\"x\"\">t</a>|*",
      "tab\there <a href='q'>single</a><a>bare</a>",
      "no link at all",
      "",
  };
  ItemRecord r;
  r.title = "标题 \"引号\" |*|";
  r.cateProps = "a,b";
  r.skuProps = "1:2:3:href=x;";
  for (const PackageFormat format : kFormats) {
    std::string package;
    for (const std::string& d : descriptions) {
      r.description = d;
      package += RecordLine(r, format);
    }
    EXPECT_EQ(ApplyHyperlinkModeToPackage(package, format, HyperlinkMode::Remove, ""),
              RegexReplace("<a(.+?)>|</a>", package, "", false));
    EXPECT_EQ(
        ApplyHyperlinkModeToPackage(package, format, HyperlinkMode::Replace, "http://c/$1"),
        RegexReplace("href=\"\"([\\s\\S]*?)\"\"", package, "href=\"\"http://c/$1\"\"", false));
    EXPECT_EQ(ApplyHyperlinkModeToPackage(package, format, HyperlinkMode::Keep, ""), package);
  }
}

TEST(ApplyHyperlinkModeToPackage, HandlesALargePackage) {
  std::string package;
  ItemRecord r;
  r.title = "T";
  for (int i = 0; i < 20000; ++i) {
    r.description = "<p>text " + std::to_string(i) + " <a href=\"\"http://x/" + std::to_string(i) +
                    "\"\">link</a></p>";
    package += RecordLine(r, PackageFormat::TaobaoCsv);
  }
  const std::string removed =
      ApplyHyperlinkModeToPackage(package, PackageFormat::TaobaoCsv, HyperlinkMode::Remove, "");
  EXPECT_EQ(removed.find("<a"), std::string::npos);
  EXPECT_NE(removed.find("text 19999 link</p>"), std::string::npos);
  const std::string replaced =
      ApplyHyperlinkModeToPackage(package, PackageFormat::TaobaoCsv, HyperlinkMode::Replace, "R");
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
  ItemRecord r;
  r.title = "t";
  r.description = "<a href=\"\"http://x/\"\">t</a>";
  std::string package = RecordLine(r, PackageFormat::TaobaoCsv);
  ProcessDescriptionLinks(package, PackageFormat::TaobaoCsv, host);
  r.description = "<a href=\"\"http://mine/\"\">t</a>";
  EXPECT_EQ(package, RecordLine(r, PackageFormat::TaobaoCsv));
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
    ProcessDescriptionLinks(text, PackageFormat::TaobaoCsv, quiet);
    EXPECT_EQ(text, before);
    EXPECT_TRUE(quiet.log.empty());
  }
}

}  // namespace
}  // namespace plexomar
