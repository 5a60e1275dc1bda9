// The package files: header bytes fixed to the byte, the record width fixed
// whatever the pages put into the fields, quotes doubled only by the writer.
#include "generate/package_writer.h"

#include <gtest/gtest.h>

#include <vector>

#include "generate/progress_log.h"
#include "support/recording_run_host.h"
#include "support/test_support.h"
#include "web/encoding.h"

namespace plexomar {
namespace {

using test::ParseCsvRecords;
using test::SplitTabs;

// The records of a Business Assistant file as UTF-8 lines (header and the
// closing zero character checked and removed).
std::vector<std::string> AssistantRecords(const std::string& bytes) {
  const std::string header = BusinessAssistantHeaderBytes();
  EXPECT_EQ(bytes.compare(0, header.size(), header), 0);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string(2, '\0'));
  // The header is cut off as bytes before decoding. Its own lines end in a bare LF, so if it were
  // left in, it would run into the first record when the text is split at CR LF.
  const std::string text =
      Utf16LeToUtf8(bytes.substr(header.size(), bytes.size() - header.size() - 2));
  std::vector<std::string> lines;
  std::size_t start = 0;
  // start moves past each CR LF found, so it equals the length of the text only when the last
  // record is closed too. A record without its line end is not returned, and the check after the
  // loop reports it.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

// isSkuTradeSupported is emptied by hand so that the exact lines expected from this record do not
// depend on the value ItemRecord starts it with.
ItemRecord EmptyRecord() {
  ItemRecord r;
  r.title = "T";
  r.isSkuTradeSupported = "";
  return r;
}

// Keeps progress lines and selected rows in call order, so a test can check what AppendRecord and
// WritePackage reported and also that they reported nothing. Settings and rows come back
// default-constructed.
class RecordingHost : public RunHost {
 public:
  void AppendProgress(const std::string& line) override { lines.push_back(line); }
  AppSettings LiveSettings() override { return {}; }
  ItemRow ReadRow(int) override { return {}; }
  void SelectRow(int index) override { selected.push_back(index); }
  void ProcessEvents() override {}
  std::vector<std::string> lines;
  std::vector<int> selected;
};

TEST(PackageWriterTest, HeadersAreExact) {
  const std::string csv = TaobaoCsvHeader();
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "version 1.00" + std::string(47, ','));
  std::vector<std::vector<std::string>> lines;
  ASSERT_TRUE(ParseCsvRecords(csv, lines));
  // The header takes three lines: the version, the column names and their Chinese titles. The
  // later tests rely on this when they look for the first record at rows[3].
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 48u);  // one cell fewer than the columns, as the tool writes it
  EXPECT_EQ(lines[1].size(), 49u);
  EXPECT_EQ(lines[2].size(), 49u);
  EXPECT_EQ(lines[1][0], "title");
  EXPECT_EQ(lines[1][48], "input_custom_cpv");
  EXPECT_EQ(lines[2][36], "数字ID");
  EXPECT_EQ(lines[2][48], "自定义属性值");

  const std::string assistant = BusinessAssistantHeaderBytes();
  ASSERT_EQ(assistant.size(), 1086u);
  // FF FE is the UTF-16 little-endian byte order mark. It is skipped before decoding so that the
  // text compared below starts at appname.
  EXPECT_EQ(assistant.substr(0, 2), "\xFF\xFE");
  const std::string text = Utf16LeToUtf8(assistant.substr(2));
  // The header breaks its lines with LF alone, while records end in CR LF. A header written with
  // the records' line ends would fail here.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.substr(0, text.find('\n')), "appname:alizhuli;version:6.2.9.11627;loginid:wuq");
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text.find("isPriceAuthOffer\n产品ID\t标题\t"), std::string::npos);
  EXPECT_NE(text.find("\t是否价格授权\n"), std::string::npos);
}

// With no records the CSV is the header in GBK and nothing more, but the Business Assistant file
// still closes with a UTF-16 zero character, two bytes. That ending therefore cannot depend on a
// record having been written.
TEST(PackageWriterTest, EmptyPackageHoldsOnlyTheHeader) {
  EXPECT_EQ(PackageFileBytes(std::vector<ItemRecord>{}, PackageFormat::TaobaoCsv),
            Utf8ToGbk(TaobaoCsvHeader()));
  EXPECT_EQ(PackageFileBytes(std::vector<ItemRecord>{}, PackageFormat::BusinessAssistant),
            BusinessAssistantHeaderBytes() + std::string(2, '\0'));
}

// An empty field is written either as nothing or as a pair of quotes, and which of the two is
// fixed by column. The JSON keeps its keys 4341, 1459 and 8021 with empty values, and its quotes
// are doubled because the whole object is itself one quoted field.
TEST(PackageWriterTest, RecordWithEmptyFieldsKeepsItsConstants) {
  EXPECT_EQ(RecordLine(EmptyRecord(), PackageFormat::TaobaoCsv),
            "\"T\",,\"\",1,\"\",\"\",1,,0,,,,,,,0,,1,0,\"\",\"\",\"\",0,0,\"\""
            ",,,0,\"\",\"\",\"\",\"\",\"\",\"\",\"\",0,,0,2,,1,0,0,,\"\",,,"
            "\"\",\"\"\r\n");
  EXPECT_EQ(RecordLine(EmptyRecord(), PackageFormat::BusinessAssistant),
            "0\t\"T\"\t\t\"\"\t\t\t180\t\"\"\t\"\"\t"
            "\"{\"\"4341\"\":\"\"\"\",\"\"1459\"\":\"\"\"\",\"\"8021\"\":\"\"\"\"}"
            "\"\t0\t\"\"\t\"\"\t\t\t\t"
            "\t0\t1\t0\t1\t\t0\t0\t0\r\n");
}

// The values looked up differ from one another, so two swapped columns show. Reading the file back
// through GBK and the CSV parser also undoes the doubled quotes, which is why the title is
// compared in its plain form.
TEST(PackageWriterTest, FieldsLandInTheirColumns) {
  ItemRecord r;
  r.title = "A \"B\" C";
  r.cid = "50010850";
  r.location_state = "浙江";
  r.location_city = "杭州";
  r.price = "12.50";
  r.num = "300";
  r.description = "<p class=\"x\">desc</p>";
  r.picture = "a1:1:0:|;";
  r.num_id = "123456";
  r.foodparame = "生产许可证编号：QS123";
  std::vector<std::vector<std::string>> rows;
  const std::string file = GbkToUtf8(
      PackageFileBytes(RecordLine(r, PackageFormat::TaobaoCsv), PackageFormat::TaobaoCsv));
  ASSERT_TRUE(ParseCsvRecords(file, rows));
  ASSERT_EQ(rows.size(), 4u);
  const auto& f = rows[3];
  ASSERT_EQ(f.size(), 49u);
  EXPECT_EQ(f[0], "A \"B\" C");
  EXPECT_EQ(f[1], "50010850");
  EXPECT_EQ(f[4], "浙江");
  EXPECT_EQ(f[5], "杭州");
  EXPECT_EQ(f[7], "12.50");
  EXPECT_EQ(f[9], "300");
  EXPECT_EQ(f[20], "<p class=\"x\">desc</p>");
  EXPECT_EQ(f[28], "a1:1:0:|;");
  EXPECT_EQ(f[36], "123456");
  EXPECT_EQ(f[43], "生产许可证编号：QS123");

  // These values trace the JSON column. The quote in the first attribute gets a backslash for JSON
  // and is then doubled for the field, the full-width comma in the second becomes a plain one, and
  // 1:9.9`10:8.8 turns into 1,,9.9;10,,8.8.
  r.attributes = {{"2176", "A\"牌"}, {"9", "a，b"}};
  r.unit = "件";
  r.listedPrice = "9.90";
  r.priceRanges = "1:9.9`10:8.8";
  r.isSkuTradeSupported = "1";
  const auto lines = AssistantRecords(PackageFileBytes(
      RecordLine(r, PackageFormat::BusinessAssistant), PackageFormat::BusinessAssistant));
  ASSERT_EQ(lines.size(), 1u);
  const auto g = SplitTabs(lines[0]);
  ASSERT_EQ(g.size(), 25u);
  EXPECT_EQ(g[0], "0");
  EXPECT_EQ(g[1], "\"A \"\"B\"\" C\"");
  EXPECT_EQ(g[2], "50010850");
  // The attributes, then price ranges, unit and price; a value's quote escaped in the JSON.
  EXPECT_EQ(g[9], R"("{""2176"":""A\""牌"",""9"":""a,b"",""4341"":""1,,9.9;10,,8.8"",)"
                  R"(""1459"":""件"",""8021"":""9.90""}")");
  // num fills two columns, 14 and 15. The price ranges also appear twice: as given in column 16
  // and rewritten under key 4341 in column 9.
  EXPECT_EQ(g[14], "300");
  EXPECT_EQ(g[15], "300");
  EXPECT_EQ(g[16], "1:9.9`10:8.8");
  EXPECT_EQ(g[21], "1");
}

// Page content that would break a record if written as it came.
TEST(PackageWriterTest, HostileFieldsNeverBreakTheRecord) {
  // The entry with a zero byte states its length, 8, because a string built from the bare literal
  // would end at the zero and test nothing but "nul".
  const std::string hostile[] = {
      "lone \" quote",
      "\"",
      "\"\"\"",
      "ends with \"",
      "|*|",
      "a|*|,b",
      "x\r\ny\rz\nw",
      "tab\there",
      "a,b,,c",
      "\"|*|\"|*||*|",
      "|*",
      "*|",
      std::string("nul\0byte", 8),
      "全角，逗号\"引号",
  };
  for (const std::string& h : hostile) {
    ItemRecord r;
    // The text goes into the listed fields all at once, so a single unguarded one is enough to
    // fail the case. A text field added to ItemRecord is not covered until its address is added
    // here.
    for (std::string* f : {&r.title,
                           &r.cid,
                           &r.location_state,
                           &r.location_city,
                           &r.price,
                           &r.num,
                           &r.description,
                           &r.cateProps,
                           &r.picture,
                           &r.skuProps,
                           &r.inputPids,
                           &r.inputValues,
                           &r.propAlias,
                           &r.input_custom_cpv,
                           &r.foodparame,
                           &r.num_id,
                           &r.item_weight,
                           &r.unit,
                           &r.listedPrice,
                           &r.skuArray,
                           &r.skuPics,
                           &r.priceRanges,
                           &r.isSkuTradeSupported})
      *f = h;
    // Two records in a row, so a break in the first shows in the second too.
    const std::string text5 =
        RecordLine(r, PackageFormat::TaobaoCsv) + RecordLine(r, PackageFormat::TaobaoCsv);
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(ParseCsvRecords(GbkToUtf8(PackageFileBytes(text5, PackageFormat::TaobaoCsv)), rows))
        << h;
    // Three header lines and two records make five rows. A line break that escaped its quotes
    // would add to them, and an unclosed quote would swallow the next record.
    ASSERT_EQ(rows.size(), 5u) << h;
    for (std::size_t i = 3; i < 5; ++i) {
      ASSERT_EQ(rows[i].size(), 49u) << h;
      // Columns 3 and 38 hold constants that no page text reaches, so a field that spilled into
      // its neighbours would push them out of place even if the width still came to 49.
      EXPECT_EQ(rows[i][3], "1") << h;   // stuff_status
      EXPECT_EQ(rows[i][38], "2") << h;  // navigation_type
      EXPECT_EQ(rows[i][48].size() > 0, !h.empty()) << h;
    }

    const std::string text4 = RecordLine(r, PackageFormat::BusinessAssistant) +
                              RecordLine(r, PackageFormat::BusinessAssistant);
    const auto lines = AssistantRecords(PackageFileBytes(text4, PackageFormat::BusinessAssistant));
    ASSERT_EQ(lines.size(), 2u) << h;
    for (const auto& line : lines) {
      const auto g = SplitTabs(line);
      ASSERT_EQ(g.size(), 25u) << h;
      // As in the CSV, constants mark the positions: 180 near the start and 0 in the last column.
      EXPECT_EQ(g[6], "180") << h;
      EXPECT_EQ(g[24], "0") << h;
    }
  }
}

// Every text reads back as it was: quotes in any number, and what an older
// writer took for its own field marker.
TEST(PackageWriterTest, QuotedFieldsReadBackAsTheyWere) {
  for (const std::string text : {"a|*|b", "lone\"quote", "\"\"", "\"\"\"", "|*"}) {
    ItemRecord r = EmptyRecord();
    r.description = text;
    r.title = text;
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(ParseCsvRecords(
        GbkToUtf8(PackageFileBytes(std::vector<ItemRecord>{r}, PackageFormat::TaobaoCsv)), rows));
    EXPECT_EQ(rows[3][20], text);
    EXPECT_EQ(rows[3][0], text);
  }
}

// Without a title the item is neither counted nor selected. With one, row 4 selects index 3, since
// ctx.row counts from 1 and the host's rows from 0.
TEST(PackageWriterTest, AppendRecordSkipsUntitledItemsAndSelectsWrittenRows) {
  RecordingHost host;
  PackageText package;
  ItemContext ctx;
  ctx.host = &host;
  ctx.package = &package;
  ctx.row = 4;
  AppendRecord(ctx);
  EXPECT_EQ(package.Successes(), 0);
  EXPECT_TRUE(host.selected.empty());
  ctx.record.title = "t";
  AppendRecord(ctx);
  EXPECT_EQ(package.Successes(), 1);
  ASSERT_EQ(package.Records().size(), 1u);
  EXPECT_EQ(package.Records()[0].title, "t");
  EXPECT_EQ(host.selected, std::vector<int>{3});
}

// A CSV record holds only what a GBK reader reads back; the Business
// Assistant package (UTF-16) keeps every character.
TEST(PackageWriterTest, CsvRecordsFitGbkAndSayWhatWasLeftOut) {
  for (const PackageFormat format : {PackageFormat::TaobaoCsv, PackageFormat::BusinessAssistant}) {
    RecordingHost host;
    PackageText package;
    ItemContext ctx;
    ctx.host = &host;
    ctx.package = &package;
    ctx.format = format;
    ctx.thread = 2;
    ctx.row = 4;
    ctx.total = 9;
    // The title loses the emoji and the euro sign and propAlias loses its star, which makes the 3
    // characters reported. The emoji in the description is not counted, because there it survives
    // as the reference &#x1F600;.
    ctx.record.title = "新款😀T恤€";
    ctx.record.description = "<p>好评😀</p>";
    ctx.record.skuProps = "9.90:5::1627207:28320;";
    ctx.record.propAlias = "1627207:28320:红色✨;";
    AppendRecord(ctx);
    if (format == PackageFormat::BusinessAssistant) {
      EXPECT_EQ(ctx.record.title, "新款😀T恤€");
      EXPECT_TRUE(host.lines.empty());
      continue;
    }
    EXPECT_EQ(ctx.record.title, "新款T恤");
    EXPECT_EQ(ctx.record.description, "<p>好评&#x1F600;</p>");
    EXPECT_EQ(ctx.record.propAlias, "1627207:28320:红色;");
    // Characters were dropped from two fields, yet the item gets one progress line with the sum.
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_NE(host.lines[0].find("线程：2  第：4/9 个宝贝 去掉GBK不支持的字符 3 个\r\n"),
              std::string::npos);
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(ParseCsvRecords(GbkToUtf8(PackageFileBytes(package.Records(), format)), rows));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3][0], "新款T恤");
    EXPECT_EQ(rows[3][20], "<p>好评&#x1F600;</p>");
  }
  // Nothing to leave out: no line, the record as it was.
  RecordingHost host;
  PackageText package;
  ItemContext ctx;
  ctx.host = &host;
  ctx.package = &package;
  // The circled digit is not plain ASCII but GBK has it, so it must stay and cause no report.
  ctx.record.title = "纯棉T恤 ①号";
  AppendRecord(ctx);
  EXPECT_TRUE(host.lines.empty());
  ASSERT_EQ(package.Records().size(), 1u);
  EXPECT_EQ(RecordLine(package.Records()[0], PackageFormat::TaobaoCsv),
            RecordLine(ctx.record, PackageFormat::TaobaoCsv));
}

TEST(PackageWriterTest, WritePackageReportsBothOutcomes) {
  test::TempDir dir;
  RecordingHost host;
  const std::string path = (dir.path() / "aliT1.csv").string();
  ItemRecord r = EmptyRecord();
  r.title = "x\"y";
  ASSERT_TRUE(WritePackage({r}, PackageFormat::TaobaoCsv, path, host));
  // The file has to match byte for byte, so a line end translated while writing would fail here.
  EXPECT_EQ(test::ReadFileBytes(path),
            Utf8ToGbk(TaobaoCsvHeader() + RecordLine(r, PackageFormat::TaobaoCsv)));
  EXPECT_EQ(RecordLine(r, PackageFormat::TaobaoCsv).substr(0, 7), "\"x\"\"y\",");
  ASSERT_EQ(host.lines.size(), 1u);
  EXPECT_NE(host.lines[0].find(" 文件写成功！\r\n"), std::string::npos);

  // The parent folder does not exist, so the file cannot be opened. WritePackage must return false
  // and add one line that names the path and lacks the success text.
  const std::string bad = (dir.path() / "no such folder" / "aliT2.csv").string();
  EXPECT_FALSE(WritePackage({}, PackageFormat::TaobaoCsv, bad, host));
  ASSERT_EQ(host.lines.size(), 2u);
  EXPECT_NE(host.lines[1].find(bad), std::string::npos);
  EXPECT_EQ(host.lines[1].find("文件写成功"), std::string::npos);
}

}  // namespace
}  // namespace plexomar
