#include "generate/package_check.h"

#include <gtest/gtest.h>

#include "fakesite/picture_kinds.h"
#include "generate/package_writer.h"
#include "support/test_support.h"
#include "web/encoding.h"

using namespace plexomar;

namespace {

const std::string kCsvHead =
    "version 1.00" + std::string(47, ',') + "\r\n" +
    "title,cid,seller_cids,stuff_status,location_state,location_city,item_type,price,"
    "auction_increment,num,valid_thru,freight_payer,post_fee,ems_fee,express_fee,has_invoice,"
    "has_warranty,approve_status,has_showcase,list_time,description,cateProps,postage_id,"
    "has_discount,modified,upload_fail_msg,picture_status,auction_point,picture,video,skuProps,"
    "inputPids,inputValues,outer_id,propAlias,auto_fill,num_id,local_cid,navigation_type,"
    "user_name,syncStatus,is_lighting_consigment,is_xinpin,foodparame,features,item_size,"
    "item_weight,wireless_desc,input_custom_cpv\r\n"
    "宝贝名称,宝贝类目,店铺类目,新旧程度,省,城市,出售方式,宝贝价格,加价幅度,宝贝数量,有效期,运费承担,"
    "平邮,EMS,快递,发票,保修,放入仓库,橱窗推荐,开始时间,宝贝描述,宝贝属性,邮费模版ID,会员打折,修改时间,"
    "上传状态,图片状态,返点比例,新图片,视频,销售属性组合,用户输入ID串,用户输入名-值对,商家编码,"
    "销售属性别名,代充类型,数字ID,本地ID,宝贝分类,账户名称,宝贝状态,闪电发货,新品,食品专项,尺码库,"
    "物流体积,物流重量,无线详情,自定义属性值\r\n";

// One record in the column order of the CSV package.
std::string CsvRecord(const std::string& title, const std::string& description,
                      const std::string& picture) {
  return "\"" + title + "\",50010850,\"\",1,\"浙江\",\"杭州\",1,12.5,0,100,,,,,,0,,1,0,\"\",\"" +
         description + "\",\"1627207:28341;\",0,0,\"\",,,0,\"" + picture +
         "\",\"\",\"\",\"\",\"\",\"\",\"\",0,123456,0,2,,1,0,0,,\"\",,,\"\",\"\"\r\n";
}

}  // namespace

TEST(PackageCheck, AcceptsAWellFormedCsvPackageWithQuotesAndLineBreaksInQuotedFields) {
  const std::string bytes =
      Utf8ToGbk(kCsvHead + CsvRecord("标题 \"\"A\"\"", "<p>a,b\r\nc</p>", "") + CsvRecord("二", "", ""));
  const PackageReport report = CheckPackageBytes(bytes, {});
  EXPECT_EQ(report.format, 5);
  EXPECT_EQ(report.records, 2);
  EXPECT_TRUE(report.Ok()) << (report.issues.empty() ? "" : report.issues[0].message);
}

TEST(PackageCheck, FindsBrokenCsvRecords) {
  struct Case {
    std::string record;
    std::string expected;  // part of the first error message
  };
  const Case cases[] = {
      {CsvRecord("a\"b", "", ""), "closing quote"},                 // raw quote in a quoted field
      {CsvRecord("", "", ""), "title is empty"},
      {CsvRecord("t", "", "").replace(0, 3, "\"t\",x"), "fields, not 49"},
      {CsvRecord("t", "", "abc|;"), "picture entry"},
  };
  for (const auto& c : cases) {
    const PackageReport report = CheckPackageBytes(Utf8ToGbk(kCsvHead + c.record), {});
    ASSERT_FALSE(report.Ok()) << c.expected;
    EXPECT_NE(report.issues.front().message.find(c.expected), std::string::npos)
        << report.issues.front().message;
  }
}

// Prices and stock a listing cannot hold, which seller's rules that ran
// over once wrote: out-of-range prices and negative stock are errors, a
// stock past the listing site's 999,999 a warning.
TEST(PackageCheck, FindsPricesAndStockOutOfRange) {
  struct Case {
    std::string price, num, skus;
    std::string expected;  // part of the first issue's message; "" when none
    bool error;
  };
  const Case cases[] = {
      {"12.5", "100", "12.5:3::1627207:28341;", "", false},
      {"0.01", "999999", "9999999.99:0::1627207:28341;", "", false},
      {"0.00", "100", "", "price \"0.00\" is outside", true},
      {"1000000000000", "100", "", "price \"1000000000000\" is outside", true},
      {"12.5", "-12", "", "num \"-12\" is negative", true},
      {"12.5", "100", "12.5:-12::1627207:28341;", "SKU stock \"-12\" is negative", true},
      {"12.5", "100", "10000000:1::1:2;3:4;", "SKU price \"10000000\" is outside", true},
      {"12.5", "9223372036854775799", "", "num \"9223372036854775799\" is more than", false},
  };
  for (const Case& c : cases) {
    std::string record = CsvRecord("t", "", "");
    record.replace(record.find(",12.5,0,100,"), 12, "," + c.price + ",0," + c.num + ",");
    // skuProps: the first of the five empty quoted fields before outer_id's 0.
    record.replace(record.find("\"\",\"\",\"\",\"\",\"\",0,123456"), 2, "\"" + c.skus + "\"");
    const PackageReport report = CheckPackageBytes(Utf8ToGbk(kCsvHead + record), {});
    SCOPED_TRACE(c.price + " " + c.num + " " + c.skus);
    EXPECT_EQ(report.Ok(), !c.error);
    if (c.expected.empty()) {
      EXPECT_TRUE(report.issues.empty()) << report.issues.front().message;
    } else {
      ASSERT_FALSE(report.issues.empty());
      EXPECT_NE(report.issues.front().message.find(c.expected), std::string::npos)
          << report.issues.front().message;
    }
  }
  // The Business Assistant package: its amount, price tiers and SKU array.
  const std::string header = BusinessAssistantHeaderBytes();
  const std::string good =
      "0\t\"标题\"\t1031910\t\"\"\t\t\t180\t\"<p>x</p>\"\t\"\"\t\"{}\"\t0\t"
      "\"[{\"\"price\"\":\"\"2.5\"\",\"\"amountOnSale\"\":5}]\"\t\"\"\t\t5\t5\t1:2.5`10:"
      "2\t0\t1\t0\t1\t0\t0\t0\t0\r\n";
  const std::pair<std::string, std::string> broken[] = {
      {"\t5\t5\t", "\t-12\t-12\t"},
      {"10:2\t", "10:0.00\t"},
      {"\"\"2.5\"\"", "\"\"0\"\""},
      {"\"\":5}", "\"\":-1}"},
  };
  const std::string zero(2, '\0');
  EXPECT_TRUE(CheckPackageBytes(header + Utf8ToUtf16Le(good) + zero, {}).Ok());
  for (const auto& [from, to] : broken) {
    std::string record = good;
    record.replace(record.find(from), from.size(), to);
    EXPECT_FALSE(CheckPackageBytes(header + Utf8ToUtf16Le(record) + zero, {}).Ok()) << to;
  }
}

// A record without its category, its sales dimension or its property list
// still imports: the check warns, it does not fail.
TEST(PackageCheck, IncompleteRecordsAreWarningsNotErrors) {
  std::string record = CsvRecord("t", "", "");
  record.replace(record.find(",50010850,"), 10, ",,");
  record.replace(record.find("\"1627207:28341;\""), 16, "\"99912345:573570674;\"");
  const std::size_t sku = record.find(",\"\",\"\",\"\",\"\",\"\",\"\",0,123456");
  ASSERT_NE(sku, std::string::npos);
  record.replace(sku + 3, 3, ",\"9.80:3::;9.50:5::;\"");  // after the video column
  const PackageReport report = CheckPackageBytes(Utf8ToGbk(kCsvHead + record), {});
  EXPECT_TRUE(report.Ok()) << (report.issues.empty() ? "" : report.issues[0].message);
  ASSERT_EQ(report.issues.size(), 3u);
  for (const auto& issue : report.issues) {
    EXPECT_EQ(issue.severity, PackageIssue::Severity::Warning) << issue.message;
    EXPECT_EQ(issue.record, 1);
  }
}

// Every picture the package names must be a picture on disk: the main and
// sales-attribute files beside it, and the description's file:// addresses.
TEST(PackageCheck, ChecksImageFilesBesideThePackage) {
  test::TempDir dir;
  const auto name = [](char c) { return std::string(32, c); };
  const std::string jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF", 10);
  test::WriteFileBytes(dir.path() / "pkg" / (name('a') + ".tbi"), "");
  test::WriteFileBytes(dir.path() / "pkg" / (name('c') + ".tbi"), "<html>error</html>");
  test::WriteFileBytes(dir.path() / "pkg" / (name('d') + ".tbi"), jpeg);
  test::WriteFileBytes(dir.path() / "pkg" / "t" / "good.jpg", jpeg);
  const std::string picture = name('a') + ":1:0:|;" + name('b') + ":2:0:红色|;" + name('c') +
                              ":1:1:|;" + name('d') + ":1:2:|;";
  const std::string folder = (dir.path() / "pkg" / "t").generic_string();
  const std::string description = "<img src=\"\"file://" + folder + "/good.jpg\"\"><img src=\"\"file://" +
                                  folder + "/gone%20a.jpg\"\">";
  test::WriteFileBytes(dir.path() / "pkg.csv",
                       Utf8ToGbk(kCsvHead + CsvRecord("t", description, picture)));
  const PackageReport report = CheckPackageFile(dir.path() / "pkg.csv");
  std::vector<std::string> messages;
  for (const auto& issue : report.issues) {
    EXPECT_EQ(issue.severity, PackageIssue::Severity::Error) << issue.message;
    messages.push_back(issue.message);
  }
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "image file " + name('a') + ".tbi is empty (its download failed)",
                          "image file " + name('b') + ".tbi is missing",
                          "image file " + name('c') + ".tbi is no picture (it opens with 3C68746D6C3E6572726F)",
                          "description image file gone a.jpg is missing"}));
  EXPECT_FALSE(report.Ok());
}

// What the listing site refuses is an error (a long title, a sixth main
// picture, a kind other than JPEG, PNG or GIF, more than 3 MB); what it shows
// poorly (small or oblong main pictures) a warning.
TEST(PackageCheck, ListingSiteLimits) {
  using fakesite::EncodedPicture;
  using fakesite::PictureKind;
  test::TempDir dir;
  const auto name = [](int i) { return std::string(32, static_cast<char>('a' + i)); };
  const std::string files[] = {EncodedPicture(PictureKind::Jpeg, 800, 800),
                               EncodedPicture(PictureKind::WebP, 64, 64),
                               EncodedPicture(PictureKind::Jpeg, 600, 400),
                               EncodedPicture(PictureKind::Bmp, 8, 8),
                               std::string("\xFF\xD8\xFF\xE0", 4) + std::string(3000000, ' '),
                               EncodedPicture(PictureKind::Png, 800, 800)};
  std::string picture;
  for (int i = 0; i < 6; ++i) {
    test::WriteFileBytes(dir.path() / "pkg" / (name(i) + ".tbi"), files[i]);
    picture += name(i) + ":1:" + std::to_string(i) + ":|;";
  }
  std::string longTitle;
  for (int i = 0; i < 31; ++i) longTitle += "宝";
  test::WriteFileBytes(dir.path() / "pkg.csv",
                       Utf8ToGbk(kCsvHead + CsvRecord(longTitle, "", picture) +
                                 CsvRecord(longTitle.substr(0, 30 * 3), "", "")));
  const PackageReport report = CheckPackageFile(dir.path() / "pkg.csv");
  std::vector<std::string> messages;
  for (const auto& issue : report.issues)
    messages.push_back(std::string(issue.severity == PackageIssue::Severity::Error ? "E " : "W ") +
                       std::to_string(issue.record) + " " + issue.message);
  EXPECT_EQ(
      messages,
      (std::vector<std::string>{
          "E 1 title has 62 GBK bytes, more than 60",
          "E 1 image file " + name(1) + ".tbi is WebP, not JPEG, PNG or GIF",
          "W 1 image file " + name(1) + ".tbi is 64x64, under 700 px (no zoom on the listing)",
          "W 1 image file " + name(2) + ".tbi is 600x400, under 700 px (no zoom on the listing)",
          "W 1 image file " + name(2) + ".tbi is 600x400, not square",
          "E 1 image file " + name(3) + ".tbi is BMP, not JPEG, PNG or GIF",
          "W 1 image file " + name(3) + ".tbi is 8x8, under 700 px (no zoom on the listing)",
          "E 1 image file " + name(4) + ".tbi has 3000004 bytes, more than 3000000",
          "E 1 more than 5 main pictures"}));
}

TEST(PackageCheck, BusinessAssistantFraming) {
  const std::string header = BusinessAssistantHeaderBytes();
  ASSERT_EQ(header.size(), 1086u);
  const std::string record =
      "0\t\"标题\"\t1031910\t\"\"\t\t\t180\t\"<p>x</p>\"\t\"\"\t\"{\"\"a\"\":1}\"\t0\t\"\"\t\"\"\t\t5\t5\t1:2.5`10:2\t0\t1\t0\t1\t0\t0\t0\t0\r\n";
  const std::string zero(2, '\0');
  EXPECT_TRUE(CheckPackageBytes(header + zero, {}).Ok());
  const PackageReport good = CheckPackageBytes(header + Utf8ToUtf16Le(record) + zero, {});
  EXPECT_TRUE(good.Ok()) << (good.issues.empty() ? "" : good.issues[0].message);
  EXPECT_EQ(good.records, 1);
  // Without the closing zero character, or with a TAB too many, it is broken.
  EXPECT_FALSE(CheckPackageBytes(header + Utf8ToUtf16Le(record), {}).Ok());
  // A TAB inside a quoted field splits the record for a reader that splits at TABs.
  std::string tabInTitle = record;
  tabInTitle.insert(tabInTitle.find("标题"), "\t");
  EXPECT_FALSE(CheckPackageBytes(header + Utf8ToUtf16Le(tabInTitle) + zero, {}).Ok());
  EXPECT_FALSE(CheckPackageBytes(header + Utf8ToUtf16Le("0\t1\r\n") + zero, {}).Ok());
}

TEST(PackageCheck, TruncatedFilesAreReportedNotFatal) {
  for (const std::string& bytes : {std::string("version 1.00"), std::string("version 1.00,\r\n"),
                                  std::string("\xFF\xFE"), std::string("\xFF\xFE\x00"), std::string()}) {
    const PackageReport report = CheckPackageBytes(bytes, {});
    EXPECT_FALSE(report.Ok());
  }
}

// A file of countless broken records is counted, not held: the report keeps
// the first hundred problems and the totals.
TEST(PackageCheck, KeepsTheFirstHundredProblemsAndCountsAll) {
  std::string records;
  for (int i = 0; i < 250; ++i) records += "\"\"\r\n";
  const PackageReport report = CheckPackageBytes(Utf8ToGbk(kCsvHead + records), {});
  EXPECT_EQ(report.records, 250);
  EXPECT_EQ(report.issues.size(), PackageReport::kKeptIssues);
  EXPECT_GE(report.ErrorCount(), 250);
  EXPECT_FALSE(report.Ok());
}

// The file is read a piece at a time: records (and line breaks inside their
// quoted fields, and two-byte characters) that straddle the pieces' seams
// read as if the file were read whole, in both formats, and a broken record
// far into the file is found under its own number.
TEST(PackageCheck, ReadsLargeFilesPieceByPieceAsAWhole) {
  test::TempDir dir;
  std::string description;
  while (description.size() < 700000) description += "<p>描述，第一行\r\n第二行</p>";
  std::string csv = kCsvHead;
  for (int i = 0; i < 6; ++i) csv += CsvRecord("标题" + std::to_string(i), description, "");
  const std::string broken = CsvRecord("", description, "");
  const auto csvFile = dir.path() / "big.csv";
  test::WriteFileBytes(csvFile, Utf8ToGbk(csv + broken));
  PackageReport report = CheckPackageFile(csvFile);
  EXPECT_EQ(report.records, 7);
  ASSERT_EQ(report.issues.size(), 1u) << report.issues[0].message;
  EXPECT_EQ(report.issues[0].record, 7);
  EXPECT_EQ(report.issues[0].message, "title is empty");

  std::string ali = BusinessAssistantHeaderBytes();
  std::string flat;
  while (flat.size() < 400000) flat += "<p>描述𠀀</p>";  // a character of two UTF-16 units
  for (int i = 0; i < 6; ++i)
    ali += Utf8ToUtf16Le("0\t\"标题\"\t1031910\t\"\"\t\t\t180\t\"" + flat +
                         "\"\t\"\"\t\"{}\"\t0\t\"\"\t\"\"\t\t5\t" + (i == 5 ? "6" : "5") +
                         "\t1:2.5\t0\t1\t0\t1\t0\t0\t0\t0\r\n");
  const auto aliFile = dir.path() / "big4.csv";
  test::WriteFileBytes(aliFile, ali + std::string(2, '\0'));
  report = CheckPackageFile(aliFile);
  EXPECT_EQ(report.format, 4);
  EXPECT_EQ(report.records, 6);
  ASSERT_EQ(report.issues.size(), 1u) << report.issues[0].message;
  EXPECT_EQ(report.issues[0].record, 6);
  EXPECT_EQ(report.issues[0].message, "amount and amountOnSale differ");
}
