/*
 * Tests the pass that removes or retargets links in item descriptions, from the bare string
 * function up to the step that a host runs. A case table fixes the result for single strings. Two
 * of the record tests then edit a list of records in place, write it as package bytes in both
 * formats, and read those bytes back through WrittenRows, so a change that spoiled quoting or
 * record boundaries would show as a wrong row or field count. The remaining tests cover a large
 * list, the check whether work is needed, and the logged step, which takes its mode and address
 * from the host's settings.
 */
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
  // Remove works on tag text, not on parsed HTML. In the abbr case both opening tags go because
  // they start with "<a", while "</abbr>" stays because it is not "</a>". In the bare anchor case
  // the match needs at least one character after "<a" before a closing ">", so it takes the first
  // ">" as content and runs to the ">" of "</a>", swallowing "gone" and leaving "xy".
  const std::vector<LinkCase> cases = {
      {"keep leaves links", HyperlinkMode::Keep, "", "<a href=\"http://x/\">t</a>",
       "<a href=\"http://x/\">t</a>"},
      {"remove keeps the link text", HyperlinkMode::Remove, "",
       "<p><a href=\"http://x/\" target=\"_blank\">t</a></p>", "<p>t</p>"},
      {"remove ignores case", HyperlinkMode::Remove, "", "<A HREF=\"x\">t</A>", "t"},
      {"remove takes tags that only begin with <a", HyperlinkMode::Remove, "",
       "<abbr title=\"y\">z</abbr><area shape=\"r\">", "z</abbr>"},
      {"remove takes a bare anchor up to its closing tag", HyperlinkMode::Remove, "",
       "x<a>gone</a>y", "xy"},
      {"remove takes single-quoted targets too", HyperlinkMode::Remove, "", "<a href='x'>t</a>",
       "t"},
      {"replace points targets at the address", HyperlinkMode::Replace, "http://shop/",
       "<a href=\"http://x/1\" id=\"k\">t</a><A HREF=\"y\">u</A>",
       "<a href=\"http://shop/\" id=\"k\">t</a><A href=\"http://shop/\">u</A>"},
      {"replace leaves single-quoted and bare targets", HyperlinkMode::Replace, "http://shop/",
       "<a href='x'>t</a><a href=y>u</a>", "<a href='x'>t</a><a href=y>u</a>"},
      {"replace: $1 in the address is the old target", HyperlinkMode::Replace, "http://r/?from=$1",
       "<a href=\"http://x/\">t</a>", "<a href=\"http://r/?from=http://x/\">t</a>"},
      {"replace with an empty address empties targets", HyperlinkMode::Replace, "",
       "<a href=\"http://x/\">t</a>", "<a href=\"\">t</a>"},
      {"replace spans a line break inside the target", HyperlinkMode::Replace, "z",
       "href=\"a\r\nb\"", "href=\"z\""},
      {"replace takes the address's quotes as they are", HyperlinkMode::Replace,
       "http://r/?q=\"1\"", "<a href=\"x\">t</a>", "<a href=\"http://r/?q=\"1\"\">t</a>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ApplyHyperlinkMode(c.text, c.mode, c.replacement), c.expected) << c.what;
}

constexpr PackageFormat kFormats[] = {PackageFormat::TaobaoCsv, PackageFormat::BusinessAssistant};

// The record rows of a written package, each split into its fields.
std::vector<std::vector<std::string>> WrittenRows(const std::string& bytes, PackageFormat format) {
  std::vector<std::vector<std::string>> rows;
  if (format == PackageFormat::TaobaoCsv) {
    EXPECT_TRUE(test::ParseCsvRecords(GbkToUtf8(bytes), rows));
    // The first three rows precede the records and are dropped. With fewer rows nothing is erased,
    // and the caller's row count check fails instead.
    if (rows.size() >= 3) rows.erase(rows.begin(), rows.begin() + 3);
    return rows;
  }
  const std::string header = BusinessAssistantHeaderBytes();
  // Cuts off the fixed header and the last two bytes, which are one UTF-16 code unit, before
  // decoding. The input must be at least that long, since the subtraction is unsigned.
  const std::string utf8 =
      Utf16LeToUtf8(bytes.substr(header.size(), bytes.size() - header.size() - 2));
  // Only text ended by CR LF becomes a row; a tail without it is ignored. Splitting before
  // unquoting works because this format holds no line break inside a field.
  for (std::size_t start = 0, end; (end = utf8.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    rows.emplace_back();
    EXPECT_TRUE(SplitQuotedRecord(utf8.substr(start, end - start), '\t', rows.back()));
  }
  return rows;
}

// Links and "<a" in other fields than the description are text: the pass
// leaves them, and every record stays whole in the written file.
TEST(ApplyHyperlinkModeToRecords, TouchesOnlyDescriptions) {
  // The title and the attribute also contain "<a", so a pass that strayed beyond the description
  // would change them and fail the checks below.
  ItemRecord r;
  r.title = "A4<a4纸 <a href=\"t\">";
  r.cid = "50010850";
  r.num = "10";
  r.price = "9.90";
  r.cateProps = "20000:3275069;";
  r.description = "<p>前<a href=\"http://x/\" target=\"_blank\">店铺</a>后</p>";
  r.attributes = {{"2176", "<a 品牌"}};
  struct Mode {
    HyperlinkMode mode;
    const char* address;
    const char* description;  // as the file holds it
  };
  // The last address contains quotes and an ampersand. They must come back from the file
  // unchanged, which shows that the writer's quoting and the reader's unquoting cancel out.
  const Mode modes[] = {
      {HyperlinkMode::Remove, "", "<p>前店铺后</p>"},
      {HyperlinkMode::Replace, "http://mine/",
       "<p>前<a href=\"http://mine/\" target=\"_blank\">店铺</a>后</p>"},
      {HyperlinkMode::Replace, "http://mine/?a=\"b\"&c",
       "<p>前<a href=\"http://mine/?a=\"b\"&c\" target=\"_blank\">店铺</a>后</p>"},
  };
  for (const PackageFormat format : kFormats) {
    // Column positions differ by format: the description is field 20 or 7, the title field 0 or 1,
    // counted from zero.
    const std::size_t description = format == PackageFormat::TaobaoCsv ? 20 : 7;
    const std::size_t title = format == PackageFormat::TaobaoCsv ? 0 : 1;
    for (const Mode& m : modes) {
      // Three equal records make a broken boundary visible, because it would alter the count or
      // shift the fields of a neighbour.
      std::vector<ItemRecord> records(3, r);
      ApplyHyperlinkModeToRecords(records, m.mode, m.address);
      const std::string bytes = PackageFileBytes(records, format);
      const PackageReport report = CheckPackageBytes(bytes, {});
      const std::string what = std::to_string(static_cast<int>(format)) + " " + m.address;
      EXPECT_EQ(report.records, 3) << what;
      EXPECT_EQ(report.ErrorCount(), 0) << what;
      const auto rows = WrittenRows(bytes, format);
      ASSERT_EQ(rows.size(), 3u) << what;
      for (const auto& row : rows) {
        // Must be an ASSERT: the lines below index the row, so a short one has to end the test
        // first.
        ASSERT_EQ(row.size(), format == PackageFormat::TaobaoCsv ? 49u : 25u) << what;
        EXPECT_EQ(row[title], "A4<a4纸 <a href=\"t\">") << what;
        EXPECT_EQ(row[description], m.description) << what;
        if (format == PackageFormat::TaobaoCsv)
          EXPECT_EQ(row[21], "20000:3275069;") << what;
        else
          EXPECT_EQ(row[9], R"({"2176":"<a 品牌","4341":"","1459":"","8021":""})") << what;
      }
    }
  }
}

// Whatever a description holds, the pass's result goes into the file as the
// pattern gave it, in one whole record.
TEST(ApplyHyperlinkModeToRecords, HostileDescriptionsStayOneRecord) {
  const std::string descriptions[] = {
      "<a href=\"http://a/\">一</a>",
      "<div><A HREF=\"http://b/\">二</A></div>\r\n<a href=\"c\">三</a>",
      "lone \" quote <a href=\"x\">t</a>",
      "marker |*| inside <a href=\"x\">t</a>|*",
      "tab\there <a href='q'>single</a><a>bare</a>",
      "no link at all",
      "",
  };
  // The other fields carry quotes, commas, the |*| marker and "href=" too, so separators are
  // tested on both sides of the description.
  ItemRecord r;
  r.title = "标题 \"引号\" |*|";
  r.cateProps = "a,b";
  r.skuProps = "1:2:3:href=x;";
  const struct {
    HyperlinkMode mode;
    const char* address;
    const char* pattern;
    const char* replacement;
  } modes[] = {
      {HyperlinkMode::Remove, "", "<a(.+?)>|</a>", ""},
      {HyperlinkMode::Replace, "http://c/$1", "href=\"([\\s\\S]*?)\"", "href=\"http://c/$1\""},
  };
  for (const PackageFormat format : kFormats) {
    const std::size_t description = format == PackageFormat::TaobaoCsv ? 20 : 7;
    for (const auto& m : modes) {
      std::vector<ItemRecord> records;
      for (const std::string& d : descriptions) {
        r.description = d;
        records.push_back(r);
      }
      ApplyHyperlinkModeToRecords(records, m.mode, m.address);
      const auto rows = WrittenRows(PackageFileBytes(records, format), format);
      ASSERT_EQ(rows.size(), std::size(descriptions));
      for (std::size_t i = 0; i < rows.size(); ++i) {
        // Computed from the untouched source text, as the records were edited in place. For
        // Remove, the entry with the tab yields "tab", a TAB, then "here single": the bare anchor
        // goes with its text. In the Business Assistant file that TAB is then a space.
        std::string expected = RegexReplace(m.pattern, descriptions[i], m.replacement, false);
        // The Business Assistant file holds no TAB or line break in a field.
        if (format == PackageFormat::BusinessAssistant)
          for (char& c : expected)
            if (c == '\t' || c == '\r' || c == '\n') c = ' ';
        ASSERT_EQ(rows[i].size(), format == PackageFormat::TaobaoCsv ? 49u : 25u) << i;
        EXPECT_EQ(rows[i][description], expected) << descriptions[i];
      }
    }
  }
}

TEST(ApplyHyperlinkModeToRecords, HandlesALargePackage) {
  std::vector<ItemRecord> records;
  ItemRecord r;
  r.title = "T";
  for (int i = 0; i < 20000; ++i) {
    r.description = "<p>text " + std::to_string(i) + " <a href=\"http://x/" + std::to_string(i) +
                    "\">link</a></p>";
    records.push_back(r);
  }
  // Copied before the first pass, so that Replace also starts from the original links.
  std::vector<ItemRecord> removed = records;
  ApplyHyperlinkModeToRecords(removed, HyperlinkMode::Remove, "");
  EXPECT_EQ(removed.back().description, "<p>text 19999 link</p>");
  ApplyHyperlinkModeToRecords(records, HyperlinkMode::Replace, "R");
  EXPECT_EQ(records.back().description, "<p>text 19999 <a href=\"R\">link</a></p>");
}

TEST(NeedsLinkProcessing, LooksForLowerCaseHrefInDescriptionsOutsideKeepMode) {
  // Puts an empty record first, so the check must look beyond the first record to find a link.
  const auto with = [](std::string title, std::string description) {
    ItemRecord r;
    r.title = std::move(title);
    r.description = std::move(description);
    return std::vector<ItemRecord>{ItemRecord{}, r};
  };
  // The check is coarser than the rewrite: an unquoted target counts as work here, although
  // Replace leaves such targets alone.
  EXPECT_TRUE(NeedsLinkProcessing(with("", "<a href=x>"), HyperlinkMode::Replace));
  EXPECT_TRUE(NeedsLinkProcessing(with("", "<a href=x>"), HyperlinkMode::Remove));
  EXPECT_FALSE(NeedsLinkProcessing(with("a href in a title", ""), HyperlinkMode::Remove));
  EXPECT_FALSE(NeedsLinkProcessing(with("", "<A HREF=\"x\">"), HyperlinkMode::Remove));
  EXPECT_FALSE(NeedsLinkProcessing(with("", "<a href=x>"), HyperlinkMode::Keep));
  EXPECT_FALSE(NeedsLinkProcessing({}, HyperlinkMode::Remove));
}

using RecordingHost = test::RecordingRunHost;

// The size test comes first because the subtraction would wrap around for a string shorter than
// the tail.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(ProcessDescriptionLinks, LogsAroundTheWorkAndReadsSettingsLive) {
  RecordingHost host;
  host.settings.hyperlinkMode = HyperlinkMode::Replace;
  host.settings.hyperlinkReplacement = "http://mine/";
  ItemRecord r;
  r.title = "t";
  r.description = "<a href=\"http://x/\">t</a>";
  std::vector<ItemRecord> package{r};
  ProcessDescriptionLinks(package, PackageFormat::TaobaoCsv, host);
  ASSERT_EQ(package.size(), 1u);
  EXPECT_EQ(package[0].description, "<a href=\"http://mine/\">t</a>");
  EXPECT_EQ(package[0].title, "t");
  ASSERT_EQ(host.log.size(), 2u);
  // Only the end of each line is compared, since the time text in front varies from run to run.
  EXPECT_TRUE(EndsWith(host.log[0], "  根据设置，正在进行描述超链接处理……\r\n"));
  EXPECT_TRUE(EndsWith(host.log[1], "  描述超链接处理完毕\r\n"));
  EXPECT_NE(host.log[1].find("年"), std::string::npos);  // begins with the time text

  // Nothing to do: no lines, text untouched.
  for (HyperlinkMode mode : {HyperlinkMode::Keep, HyperlinkMode::Remove}) {
    // The Remove input has upper-case HREF. ApplyHyperlinkMode alone would reduce it to "t", so
    // unchanged text shows that the step skips the rewrite when no lower-case href is present.
    RecordingHost quiet;
    quiet.settings.hyperlinkMode = mode;
    std::vector<ItemRecord> package(1);
    package[0].description = mode == HyperlinkMode::Keep ? "<a href=x>t</a>" : "<A HREF=x>t</A>";
    const std::string before = package[0].description;
    ProcessDescriptionLinks(package, PackageFormat::TaobaoCsv, quiet);
    EXPECT_EQ(package[0].description, before);
    EXPECT_TRUE(quiet.log.empty());
  }
}

}  // namespace
}  // namespace plexomar
