/*
 * Exercises the item list in its three forms, rows in memory, text lines and a GBK file, and also
 * package path derivation and the spreadsheet export. A line holds name, id, price and address
 * parted by "||" and ends in CRLF; a row whose price is empty still has four parts. The file tests
 * work in a TempDir of their own, write rows, compare the raw bytes and read them back, so a
 * writer and a reader that share one mistake do not pass unseen. The in-memory tests cover removal
 * by position and the filter for offers already listed.
 */
#include "model/item_list.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>

#include "model/file_bytes.h"
#include "model/item_list_file.h"
#include "model/item_spreadsheet.h"
#include "model/package_path.h"
#include "support/test_support.h"
#include "web/encoding.h"

namespace plexomar {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in plexomar
// itself; inside the unnamed namespace it would be passed over and failures would show rows as raw
// bytes.
void PrintTo(const ItemRow& row, std::ostream* os) {
  *os << "{" << row.name << "|" << row.price << "|" << row.address << "|" << row.id << "}";
}

namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// The order here is name, price, address, id, while a stored line runs name, id, price, address.
// All four are strings, so a swapped pair compiles and shows only in a failing comparison.
ItemRow Row(std::string name, std::string price, std::string address, std::string id) {
  return ItemRow{std::move(name), std::move(price), std::move(address), std::move(id)};
}

TEST(ItemListFile, ExportAndImportRoundTrip) {
  TempDir dir;
  auto file = dir.path() / "list.txt";
  // The three rows bring an ordinary line, an empty price, and a Chinese name with an id whose
  // leading zeros must survive as text.
  std::vector<ItemRow> rows = {
      Row("A", "9.90", "u1", "11"), Row("B", "", "u2", "22"),
      Row("女装 连衣裙", "12", "https://detail.1688.com/offer/00123.html", "00123")};
  ASSERT_TRUE(WriteItemListFile(file, rows));
  // Comparing bytes and not only the rows read back pins the encoding and the field order. Row B
  // shows the empty price keeping its place: "B", "22", "", "u2".
  EXPECT_EQ(ReadFileBytes(file),
            Utf8ToGbk("A||11||9.90||u1\r\nB||22||||u2\r\n女装 连衣裙||00123||12||"
                      "https://detail.1688.com/offer/00123.html\r\n"));
  auto read = ReadItemListFile(file);
  ASSERT_TRUE(read.opened);
  EXPECT_EQ(read.rows, rows);
}

TEST(ItemListFile, OnlyLinesOfExactlyFourPartsAreRows) {
  using namespace std::string_literals;
  // The s suffix builds the string with the literal's full length. Without it the text would end
  // at the first NUL and the row F after it would never be parsed.
  std::string bytes =
      "C||33||5||\r\n"  // empty address: three parts
      "\r\n"
      "a||b||c\r\n"         // three fields
      "a||b||c||d||e\r\n"   // five fields
      "D||44||1||u4||\r\n"  // trailing separator: still four parts
      "E||55||2||u5\n"      // LF only
      "\x01\x02\xFF||\x00\x00\r\r\n"
      "F||66||3||u6"s;  // no line end
  auto rows = ParseItemListBytes(bytes);
  std::vector<ItemRow> expected = {Row("D", "1", "u4", "44"), Row("E", "2", "u5", "55"),
                                   Row("F", "3", "u6", "66")};
  EXPECT_EQ(rows, expected);
  // Empty input gives no row at all, not one blank row.
  EXPECT_TRUE(ParseItemListBytes("").empty());
}

// A page's control characters never reach a list line: a NUL or a TAB would
// cut or shift the line for whoever reads it.
TEST(ItemListFile, ControlCharactersNeverReachALine) {
  // The length 8 carries the name past its NUL: a, NUL, b, TAB, c, 0x01, d, 0x7F. The literal is
  // split after \x01 because a following d would be taken as one more hex digit. The TAB turns
  // into a blank and the other three control characters vanish, which leaves "ab cd".
  const ItemRow row{std::string("a\0b\tc\x01"
                                "d\x7F",
                                8),
                    "1.00", "u", "123"};
  EXPECT_EQ(ItemListText({row}), "ab cd||123||1.00||u\r\n");
}

TEST(ItemListFile, WholeTextTrimTouchesOnlyItsEnds) {
  std::vector<ItemRow> rows = {Row("\xE3\x80\x80 A", "", "u1", "1"), Row("  B", "", "u2 ", "2")};
  // The ideographic space and the blank before A open the whole text and go. The blanks before B
  // stand in the middle, and the one after u2 is followed by the line end, so both stay.
  EXPECT_EQ(ItemListText(rows), "A||1||||u1\r\n  B||2||||u2 \r\n");
  EXPECT_EQ(ItemListText({}), "");
}

TEST(ItemListFile, LargeFileImports) {
  std::string bytes;
  for (int i = 0; i < 100000; ++i)
    bytes += "n" + std::to_string(i) + "||" + std::to_string(i) + "||1||u\r\n";
  auto rows = ParseItemListBytes(bytes);
  // ASSERT stops the test on a wrong count, since back() on an empty vector is undefined. The last
  // id, 99999, shows that the end of the input was reached.
  ASSERT_EQ(rows.size(), 100000u);
  EXPECT_EQ(rows.back().id, "99999");
}

TEST(ItemListFile, MissingOrUnwritableFiles) {
  TempDir dir;
  EXPECT_FALSE(ReadItemListFile(dir.path() / "none.txt").opened);
  // The folder "no" does not exist; the writer reports failure and does not create it.
  EXPECT_FALSE(WriteItemListFile(dir.path() / "no" / "x.txt", {Row("A", "", "u", "1")}));
}

// A rewrite keeps every line that is no row exactly as it was, reads rows
// that end in a lone CR, and writes values that would break a row so that
// they come back as one row.
TEST(ItemListFile, RewriteLosesNoLine) {
  using namespace std::string_literals;
  TempDir dir;
  const auto file = dir.path() / "list.txt";
  // Five fields, binary bytes with NULs, and a name without any separator: none splits into four
  // parts. The last is held in GBK because unparsed lines are compared as the file's own bytes.
  const std::vector<std::string> junk = {"a||b||c||d||e", "\x01\x02\xFF||\x00\x00"s,
                                         Utf8ToGbk("只有名字")};
  // Each kind of line end occurs once or more: lone CR after both rows, CRLF after junk[0], LF
  // after junk[1], and none after junk[2]. The reader has to see five lines.
  WriteFileBytes(file, "A||1||||u1\r" + junk[0] + "\r\nB||2||||u2\r" + junk[1] + "\n" + junk[2]);
  ItemListFileRead read = ReadItemListFile(file);
  ASSERT_TRUE(read.opened);
  EXPECT_EQ(read.rows, (std::vector<ItemRow>{Row("A", "", "u1", "1"), Row("B", "", "u2", "2")}));
  EXPECT_EQ(read.unparsedLines, junk);

  read.rows.erase(read.rows.begin());
  // With A erased, B moves to index 0 and this row lands at index 1. Its bars and line breaks sit
  // where they hurt: a price "1|" beside the "||" separator would leave the split point unclear.
  read.rows.push_back(Row("坏||标题|\r\n换行", "1|", "|u3", "3"));
  ASSERT_TRUE(WriteItemListFile(file, read.rows, read.unparsedLines));
  const std::string bytes = ReadFileBytes(file);
  // Whatever line end a kept line had before, it is written with CRLF; junk[2] had none and gains
  // one.
  for (const auto& line : junk) EXPECT_NE(bytes.find(line + "\r\n"), std::string::npos);
  const ItemListFileRead again = ReadItemListFile(file);
  ASSERT_EQ(again.rows.size(), 2u);
  // Each "|" comes back as the full-width "｜", and CR and LF each become a blank, hence two blanks
  // before the last word. The value changes slightly but stays within one row.
  EXPECT_EQ(again.rows[1], Row("坏｜｜标题｜  换行", "1｜", "｜u3", "3"));
  EXPECT_EQ(again.unparsedLines, junk);
}

// A write that fails part-way (the file-size limit stands in for a full
// disk) leaves the old list byte for byte and no temporary file behind.
TEST(ItemListFile, FailedRewriteLeavesTheOldListWhole) {
  TempDir dir;
  const auto file = dir.path() / "list.txt";
  std::vector<ItemRow> rows;
  // These 50 short lines take 640 bytes, well below the 4096-byte limit set later, while the
  // 8192-character name added afterwards is sure to pass it.
  for (int i = 0; i < 50; ++i) rows.push_back(Row("n" + std::to_string(i), "", "u", "1"));
  ASSERT_TRUE(WriteItemListFile(file, rows));
  const std::string old = ReadFileBytes(file);
  rows.push_back(Row(std::string(8192, 'x'), "", "u", "2"));

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process; ignored, the write past the limit fails with an error
  // that the code under test can handle.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  // Copying the saved limits keeps the hard limit as it was, so the soft one can be raised again
  // without privileges.
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  const bool written = WriteItemListFile(file, rows, {}, &error);
  // Limit and signal handler hold for the whole process, so both are put back before any check can
  // leave the test or another file is written.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(written);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadFileBytes(file), old);
  // One entry means that only list.txt is there; a leftover temporary file would make it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(ItemList, RemovesTheSelectedRowsNotNamesakes) {
  std::vector<ItemRow> rows = {Row("same", "", "u0", "0"), Row("x", "", "u1", "1"),
                               Row("same", "", "u2", "2"), Row("y", "", "u3", "3")};
  // The positions come unsorted, with 2 given twice and 99 past the end. Rows 3 and 2 go, so the
  // result is 2, and the first "same" stays although it shares its name with row 2.
  EXPECT_EQ(RemoveRowsAt(rows, {3, 2, 2, 99}), 2u);
  std::vector<ItemRow> expected = {Row("same", "", "u0", "0"), Row("x", "", "u1", "1")};
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(RowCountText(0), "0");
}

// An offer the list holds, or one the same add brings twice, is left out;
// rows without an id cannot be told apart and all stay. Ids are short enough
// to live inside the string object, where a moved-from row would lose them.
TEST(ItemList, AddsNoOfferTheListHolds) {
  const std::vector<ItemRow> listed = {Row("a", "", "u1", "610000000001"), Row("x", "", "ux", "")};
  std::vector<ItemRow> incoming = {Row("a again", "1", "u1", "610000000001"),
                                   Row("b", "2", "u2", "610000000002"),
                                   Row("b twice", "2", "u2", "610000000002"),
                                   Row("c", "3", "u3", "610000000003"), Row("y", "", "uy", ""),
                                   Row("z", "", "uz", "")};
  const std::vector<ItemRow> expected = {Row("b", "2", "u2", "610000000002"),
                                         Row("c", "3", "u3", "610000000003"),
                                         Row("y", "", "uy", ""), Row("z", "", "uz", "")};
  // The survivors keep their incoming order. Rows y and z stay although the list also holds a row
  // with an empty id, so empty ids never match each other.
  EXPECT_EQ(WithoutListedOffers(listed, incoming), expected);
  EXPECT_EQ(WithoutListedOffers({}, {}), std::vector<ItemRow>{});
}

TEST(PackagePath, Derivation) {
  struct Case {
    const char* chosen;
    const char* pathText;
    const char* folder;
    const char* base;
  };
  // A path without any dot gets ".csv" added; one with a dot, even in a folder name as in my.data,
  // is kept as typed. The base name ends at the first dot of the file name, so pkg.old.csv gives
  // "pkg".
  const Case cases[] = {
      {"D:\\out\\pkg.old.csv", "D:\\out\\pkg.old.csv", "D:\\out\\", "pkg"},
      {"D:\\out\\my.data\\pkg", "D:\\out\\my.data\\pkg", "D:\\out\\my.data\\", ""},
      {"/home/u/out/pkg", "/home/u/out/pkg.csv", "/home/u/out/", "pkg"},
      {"/home/u/out/.csv", "/home/u/out/.csv", "/home/u/out/", ""},
      {"pkg.csv", "pkg.csv", "", "pkg"},
  };
  for (const auto& c : cases) {
    auto p = DerivePackagePath(c.chosen);
    EXPECT_EQ(p.pathText, c.pathText) << c.chosen;
    EXPECT_EQ(p.outputFolder, c.folder) << c.chosen;
    EXPECT_EQ(p.baseName, c.base) << c.chosen;
    // The first character of an empty C string is NUL, so a path counts as valid exactly when its
    // base name is not empty.
    EXPECT_EQ(p.valid(), *c.base != 0) << c.chosen;
  }
}

TEST(ItemSpreadsheet, CellsAreTextWithHeader) {
  TempDir dir;
  auto file = dir.path() / "temp.xlsx";
  ASSERT_TRUE(WriteItemSpreadsheet(file, {Row("名称", "9.90", "u1", "00123")}));
  EXPECT_FALSE(WriteItemSpreadsheet(dir.path() / "no" / "temp.xlsx", {}));
  // The skip comes after the checks on the writer's result, so those run on machines without unzip
  // too.
  if (std::system("command -v unzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip not installed";
  auto strings = dir.path() / "strings.xml";
  std::string cmd =
      "unzip -p '" + file.string() + "' xl/sharedStrings.xml > '" + strings.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto xml = ReadFileBytes(strings);
  // An xlsx file keeps shared text cells in sharedStrings.xml and numbers in the sheet itself, so
  // finding 00123 here shows the id was stored as text with its zeros. The brackets in ">id<" make
  // it match a whole cell.
  for (const char* text : {"宝贝名称", "宝贝价格", "宝贝地址", ">id<", "00123", "名称"})
    EXPECT_NE(xml.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace plexomar
