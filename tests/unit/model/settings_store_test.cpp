/*
 * Checks the application settings and the INI layer beneath them. Tests either write file bytes by
 * hand and load them, or save settings and look at the bytes or single keys. Loading turns missing
 * and unusable values into defaults, and saving changes single keys while leaving other lines
 * alone. Values are UTF-8 in memory and GBK on disk, so expected file text goes through Gbk().
 * Sections for pictures and page pause appear only once a value differs from its default.
 */
#include "model/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "model/file_bytes.h"
#include "model/ini_file.h"
#include "model/install_settings.h"
#include "support/test_support.h"
#include "web/encoding.h"

namespace plexomar {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

std::string Gbk(const std::string& utf8) { return Utf8ToGbk(utf8); }

// Neither the folder nor the file exists; loading still succeeds and gives the defaults that the
// other tests build on.
TEST(SettingsStore, MissingFileGivesDefaults) {
  TempDir dir;
  auto s = LoadAppSettings(dir.path() / "options" / "options.ini");
  EXPECT_FALSE(s.downloadDescriptionImages);
  EXPECT_FALSE(s.autoConvertSalesProps);
  EXPECT_EQ(s.hyperlinkMode, HyperlinkMode::Remove);
  EXPECT_EQ(s.hyperlinkReplacement, "");
  EXPECT_EQ(s.attributeMapping, "");
  EXPECT_EQ(s.packageFormat, PackageFormat::TaobaoCsv);
}

TEST(SettingsStore, SaveWritesGbkKeysAndLoadsBack) {
  TempDir dir;
  auto file = dir.path() / "options" / "options.ini";  // folder missing: created
  AppSettings s;
  s.downloadDescriptionImages = true;
  s.hyperlinkMode = HyperlinkMode::Replace;
  s.hyperlinkReplacement = "http://shop.example/x?a=1";
  s.attributeMapping = "颜色==颜色分类\r\n尺码==尺寸\r\n";
  s.packageFormat = PackageFormat::BusinessAssistant;
  ASSERT_EQ(SaveAppSettings(file, s), SaveSettingsResult::Saved);

  auto bytes = ReadFileBytes(file);
  // The full file shows the stored forms: 真 and 假 for the switches, 3 for Replace, 4 for
  // BusinessAssistant, and "###" for each line break of the mapping, since an INI value has to fit
  // on one line. Rules, pictures and pause are at their defaults and leave no section.
  EXPECT_EQ(bytes,
            Gbk("[DL_PIC]\r\ndownload=真\r\nzdyz=假\r\nqcl=3\r\nqcllr=http://shop.example/x?a=1\r\n"
                "pp=颜色==颜色分类###尺码==尺寸###\r\n[SAVE]\r\ntype=4\r\n"));
  auto back = LoadAppSettings(file);
  EXPECT_EQ(back.downloadDescriptionImages, true);
  EXPECT_EQ(back.autoConvertSalesProps, false);
  EXPECT_EQ(back.hyperlinkMode, HyperlinkMode::Replace);
  EXPECT_EQ(back.hyperlinkReplacement, s.hyperlinkReplacement);
  EXPECT_EQ(back.attributeMapping, s.attributeMapping);
  EXPECT_EQ(back.packageFormat, PackageFormat::BusinessAssistant);
}

// Saving is not all or nothing: download, zdyz and qcl are written first, then the empty link ends
// the save, so pp and type keep their old values.
TEST(SettingsStore, ModeThreeWithoutLinkWritesOnlyTheFirstThreeKeys) {
  TempDir dir;
  auto file = dir.path() / "options.ini";
  WriteFileBytes(
      file,
      Gbk("[DL_PIC]\r\ndownload=假\r\nqcl=3\r\nqcllr=\r\npp=a==b###\r\n[SAVE]\r\ntype=4\r\n"));
  auto s = LoadAppSettings(file);
  EXPECT_EQ(s.hyperlinkMode, HyperlinkMode::Replace);
  EXPECT_EQ(s.hyperlinkReplacement, "");
  s.downloadDescriptionImages = true;
  s.attributeMapping = "x==y\r\n";
  s.packageFormat = PackageFormat::TaobaoCsv;
  EXPECT_EQ(SaveAppSettings(file, s), SaveSettingsResult::MissingReplacementLink);
  EXPECT_EQ(ReadIniValue(file, "DL_PIC", "download"), "真");
  // The starting file has no zdyz key, so finding 假 here shows that the save added it before it
  // stopped.
  EXPECT_EQ(ReadIniValue(file, "DL_PIC", "zdyz"), "假");
  EXPECT_EQ(ReadIniValue(file, "DL_PIC", "pp"), "a==b###");
  EXPECT_EQ(ReadIniValue(file, "SAVE", "type"), "4");
}

TEST(SettingsStore, KeepModesLeaveTheStoredLinkAlone) {
  TempDir dir;
  auto file = dir.path() / "options.ini";
  WriteFileBytes(file, "[DL_PIC]\r\nqcllr=http://old\r\n");
  AppSettings s;
  s.hyperlinkMode = HyperlinkMode::Keep;
  s.hyperlinkReplacement = "http://new";
  ASSERT_EQ(SaveAppSettings(file, s), SaveSettingsResult::Saved);
  EXPECT_EQ(ReadIniValue(file, "DL_PIC", "qcl"), "1");
  EXPECT_EQ(ReadIniValue(file, "DL_PIC", "qcllr"), "http://old");
}

TEST(SettingsStore, ValuesAsRead) {
  struct Case {
    std::string file;
    HyperlinkMode mode;
    PackageFormat format;
    bool download;
  };
  // Values are compared whole: 44 is not taken as 4, and "true" is not 真. An unknown or empty mode
  // falls back to Remove, an unknown or empty type to TaobaoCsv. The fourth case shows that
  // section and key names ignore case, that blanks around "=" are dropped and that a lone CR ends
  // a line.
  const Case cases[] = {
      {"[DL_PIC]\r\nqcl=1\r\n[SAVE]\r\ntype=5\r\n", HyperlinkMode::Keep, PackageFormat::TaobaoCsv,
       false},
      {"[DL_PIC]\r\nqcl=\r\n[SAVE]\r\ntype=\r\n", HyperlinkMode::Remove, PackageFormat::TaobaoCsv,
       false},
      {"[DL_PIC]\r\nqcl=9\r\n[SAVE]\r\ntype=4\r\n", HyperlinkMode::Remove,
       PackageFormat::BusinessAssistant, false},
      {"[dl_pic]\rDOWNLOAD = 真 \rqcl=3\r[save]\rtype=4", HyperlinkMode::Replace,
       PackageFormat::BusinessAssistant, true},
      {"[DL_PIC]\ndownload=true\nqcl=2\n[SAVE]\ntype=44\n", HyperlinkMode::Remove,
       PackageFormat::TaobaoCsv, false},
      {"\xFF\xFE\x00garbage\r\n[DL_PIC]\r\ndownload=\xB0\r\n", HyperlinkMode::Remove,
       PackageFormat::TaobaoCsv, false},
  };
  TempDir dir;
  auto file = dir.path() / "options.ini";
  for (const auto& c : cases) {
    WriteFileBytes(file, Gbk(c.file));
    auto s = LoadAppSettings(file);
    EXPECT_EQ(s.hyperlinkMode, c.mode) << c.file;
    EXPECT_EQ(s.packageFormat, c.format) << c.file;
    EXPECT_EQ(s.downloadDescriptionImages, c.download) << c.file;
  }
}

// The shop pace: a number in range is taken, anything else keeps the
// default; only a pace that differs from the file's is written.
TEST(SettingsStore, PagePauseAsReadAndWrittenOnlyWhenChanged) {
  // 600000 is the highest pause taken and 600001 falls back to 1000. A fraction is not cut to its
  // whole part, and 99999999999, too large for a 32-bit int, must give the default and not a
  // wrapped number.
  const std::pair<std::string, int> read[] = {
      {"", 1000},   {"250", 250},  {" 0 ", 0},    {"600000", 600000},    {"600001", 1000},
      {"-5", 1000}, {"1.5", 1000}, {"abc", 1000}, {"99999999999", 1000},
  };
  TempDir dir;
  auto file = dir.path() / "options.ini";
  for (const auto& [value, ms] : read) {
    WriteFileBytes(file, "[COLLECT]\r\npage_pause_ms=" + value + "\r\n");
    EXPECT_EQ(LoadAppSettings(file).pagePauseMs, ms) << value;
  }
  // Starting from an empty file, a save with the default pause must leave no trace of the section;
  // only then does the 3000 below show that a change is what brings it in.
  WriteFileBytes(file, "");
  ASSERT_EQ(SaveAppSettings(file, AppSettings{}), SaveSettingsResult::Saved);
  EXPECT_EQ(ReadFileBytes(file).find("COLLECT"), std::string::npos);
  AppSettings slow;
  slow.pagePauseMs = 3000;
  ASSERT_EQ(SaveAppSettings(file, slow), SaveSettingsResult::Saved);
  EXPECT_EQ(ReadIniValue(file, "COLLECT", "page_pause_ms"), "3000");
  EXPECT_EQ(LoadAppSettings(file).pagePauseMs, 3000);
}

TEST(SettingsStore, PictureValuesAsRead) {
  struct Case {
    std::string section;
    bool convert, square;
    int minSide;
    long long maxBytes;
  };
  // The empty section gives the defaults that later rows fall back to. Each key is judged alone:
  // in the last row min_side is too large and becomes 0, while square, with blanks around its 1,
  // is still taken.
  const Case cases[] = {
      {"", true, false, 0, 3000000},
      {"convert=0\r\nsquare=1\r\nmin_side=800\r\nmax_bytes=500000\r\n", false, true, 800, 500000},
      // Out of range or no number: the default, never a half-read value.
      {"convert=2\r\nsquare=yes\r\nmin_side=-800\r\nmax_bytes=99\r\n", true, false, 0, 3000000},
      {"min_side=99999\r\nmax_bytes=3e6\r\nsquare= 1 \r\n", true, true, 0, 3000000},
  };
  TempDir dir;
  auto file = dir.path() / "options.ini";
  for (const auto& c : cases) {
    WriteFileBytes(file, "[PICTURES]\r\n" + c.section);
    const PictureSettings p = LoadAppSettings(file).pictures;
    EXPECT_EQ(p.convert, c.convert) << c.section;
    EXPECT_EQ(p.square, c.square) << c.section;
    EXPECT_EQ(p.minSide, c.minSide) << c.section;
    EXPECT_EQ(p.maxBytes, c.maxBytes) << c.section;
  }
}

TEST(SettingsStore, PictureKeysWrittenOnlyOnceChanged) {
  TempDir dir;
  auto file = dir.path() / "options.ini";
  AppSettings s;
  ASSERT_EQ(SaveAppSettings(file, s), SaveSettingsResult::Saved);
  EXPECT_EQ(ReadFileBytes(file).find("PICTURES"), std::string::npos);
  s.pictures.square = true;
  s.pictures.minSide = 800;
  ASSERT_EQ(SaveAppSettings(file, s), SaveSettingsResult::Saved);
  EXPECT_EQ(LoadAppSettings(file).pictures, s.pictures);
  // Changes are tracked by key, not by section: square and min_side are now in the file, but
  // max_bytes still has its default and was not written.
  EXPECT_EQ(ReadIniValue(file, "PICTURES", "max_bytes"), "");
}

// CRLF counts as one break and gives one "###", not two; a lone CR or LF gives one as well. The
// way back always writes CRLF, so "a" LF "b" would return with CRLF.
TEST(SettingsStore, MappingLineRule) {
  EXPECT_EQ(MappingToStored("a==b\r\nc==d\r\n"), "a==b###c==d###");
  EXPECT_EQ(MappingToStored("a==b\nc==d\r"),
            "a==b###c==d###");  // lone breaks must not split the INI line
  EXPECT_EQ(MappingFromStored("a###b"),
            "a\r\nb");  // a "###" typed by the user comes back as a break
}

TEST(IniFile, LongValuesAreCutAtTheBufferLimit) {
  TempDir dir;
  auto file = dir.path() / "options.ini";
  std::string ascii(12000, 'a');
  WriteFileBytes(file, "[DL_PIC]\r\npp=" + ascii + "\r\n");
  // The value is 12000 bytes long, past the limit, and single-byte text is cut at exactly that
  // many bytes.
  EXPECT_EQ(ReadIniValue(file, "DL_PIC", "pp").size(), kIniValueLimit);
  // 5,120 two-byte characters: the cut would halve the last one, which is dropped whole.
  std::string wide;
  for (int i = 0; i < 5120; ++i) wide += "\xD1\xD5";  // 颜
  WriteFileBytes(file, "[DL_PIC]\r\npp=" + wide + "\r\n");
  auto value = ReadIniValue(file, "DL_PIC", "pp");
  // The limit counts GBK bytes, not characters. The cut falls inside a two-byte character, and
  // dropping its first half leaves one byte less than the limit.
  EXPECT_EQ(Utf8ToGbk(value).size(), kIniValueLimit - 1);
  // Half a character passed on to the decoder would show up here as broken text.
  EXPECT_TRUE(IsValidUtf8(value));
}

TEST(IniFile, WriteKeepsOtherLinesAndSections) {
  // The first write finds no pp, so the key is added behind the last filled line of its section,
  // before the blank line that parts it from [other]. The second finds type under another
  // spelling, replaces that line in place with the caller's TYPE and leaves the header [SAVE] as
  // it was.
  std::string before =
      "; note\r\n[SAVE]\r\ntype=4\r\n\r\n[DL_PIC]\r\nqcl=1\r\n\r\n[other]\r\nk=v\r\n";
  EXPECT_EQ(
      IniBytesWithValue(before, "DL_PIC", "pp", "x"),
      "; note\r\n[SAVE]\r\ntype=4\r\n\r\n[DL_PIC]\r\nqcl=1\r\npp=x\r\n\r\n[other]\r\nk=v\r\n");
  EXPECT_EQ(IniBytesWithValue(before, "save", "TYPE", "5"),
            "; note\r\n[SAVE]\r\nTYPE=5\r\n\r\n[DL_PIC]\r\nqcl=1\r\n\r\n[other]\r\nk=v\r\n");
  // Empty input gets a new section. CR and LF each become a blank, hence two of them; a kept break
  // would turn the rest of the value into an INI line of its own.
  EXPECT_EQ(IniBytesWithValue("", "A", "k", "line1\r\nline2"), "[A]\r\nk=line1  line2\r\n");
}

// Files of the program folder that are not files: a pipe would hang the
// reader, a device be read without end, a huge file take minutes. Each is
// refused at once with a message naming it, the defaults kept, and a write
// never replaces it with a file of one key.
TEST(SettingsFiles, OnlyRegularFilesOfBoundedSizeAreRead) {
  TempDir dir;
  const std::filesystem::path pipe = dir.path() / "pipe.ini";
  // Opening a pipe for reading blocks until a writer opens it, and there is none here, so the file
  // type has to be checked before the open or the test hangs.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::filesystem::path zero = dir.path() / "zero.ini";
  // The link leads to a device, so the check has to follow links. A size check alone would not do,
  // since the device reports size 0 and yet never ends.
  std::filesystem::create_symlink("/dev/zero", zero);
  const std::filesystem::path folder = dir.path() / "folder.ini";
  std::filesystem::create_directories(folder);
  // Blank lines, then a key: one byte more than the limit, and exactly it.
  const std::string tail = "[SAVE]\r\ntype=4\r\n";
  const std::filesystem::path huge = dir.path() / "huge.ini";
  // With the key at the very end, a reader that only cut the file at the limit would lose one LF
  // and still find type=4. The default format expected below therefore shows that the file was
  // refused whole.
  WriteFileBytes(huge, std::string(kSettingsFileLimit + 1 - tail.size(), '\n') + tail);
  const std::filesystem::path large = dir.path() / "large.ini";
  WriteFileBytes(large, std::string(kSettingsFileLimit - tail.size(), '\n') + tail);
  for (const auto& file : {pipe, zero, folder, huge}) {
    SCOPED_TRACE(file.string());
    std::string problem;
    const AppSettings s = LoadAppSettings(file, &problem);
    EXPECT_NE(problem.find(file.string()), std::string::npos) << problem;
    EXPECT_EQ(s.packageFormat, PackageFormat::TaobaoCsv);
    const InstallSettings install = LoadInstallSettings(file);
    EXPECT_NE(install.fileProblem.find(file.string()), std::string::npos);
    EXPECT_EQ(install.itemDetail, InstallSettings{}.itemDetail);
    // Writing a key means reading the old content first; where that is refused, the write has to
    // fail too, or the other lines would be lost.
    EXPECT_FALSE(WriteIniValue(file, "SAVE", "type", "5"));
  }
  // The pipe is still a pipe and the huge file has its old size, so no write replaced them.
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  EXPECT_EQ(std::filesystem::file_size(huge), kSettingsFileLimit + 1);
  std::string problem;
  // The same content at exactly the limit is read to its last line, which holds type=4, and sets
  // no problem text.
  EXPECT_EQ(LoadAppSettings(large, &problem).packageFormat, PackageFormat::BusinessAssistant);
  EXPECT_EQ(problem, "");
}

// A value must come back as it was written, blanks at its ends and quotes included.
TEST(IniFile, EveryValueReadsBackAsWritten) {
  // A value gets quotes around it when a blank or TAB stands at either end or when it is already
  // in quotes. Reading strips one matching pair, so the value 引号 in quotes needs a second pair to
  // keep its own. A single opening quote or a blank in the middle needs none.
  const struct {
    std::string value;
    std::string line;  // as the file stores it
  } cases[] = {
      {" 包邮现货", "k=\" 包邮现货\""},
      {"包邮 ", "k=\"包邮 \""},
      {"\t前\t", "k=\"\t前\t\""},
      {"\"引号\"", "k=\"\"引号\"\""},
      {"\"半边", "k=\"半边"},
      {"中 间", "k=中 间"},
      {"", "k="},
  };
  TempDir dir;
  auto file = dir.path() / "options.ini";
  for (const auto& c : cases) {
    // Removing the file first lets the byte comparison expect one section with one key, free of
    // the previous case.
    std::filesystem::remove(file);
    ASSERT_TRUE(WriteIniValue(file, "A", "k", c.value));
    EXPECT_EQ(ReadFileBytes(file), Gbk("[A]\r\n" + c.line + "\r\n")) << c.value;
    EXPECT_EQ(ReadIniValue(file, "A", "k"), c.value) << c.line;
  }
  // A hand-written value in quotes is read without them, as the system reads it.
  WriteFileBytes(file, Gbk("[A]\r\nk = \" x \" \r\n"));
  // Blanks outside the quotes are dropped, then the pair itself, and the blanks inside stay.
  EXPECT_EQ(ReadIniValue(file, "A", "k"), " x ");
}

TEST(SettingsStore, RulesWithBlanksAtTheirEndsSurviveARestart) {
  TempDir dir;
  auto file = dir.path() / "options.ini";
  AppSettings s;
  // The blanks at the inner ends keep prefix and suffix apart from the title, and an unquoted INI
  // value would lose them on loading.
  s.rules.titlePrefix = "【现货】 ";
  s.rules.titleSuffix = " 包邮现货";
  ASSERT_EQ(SaveAppSettings(file, s), SaveSettingsResult::Saved);
  auto back = LoadAppSettings(file);
  EXPECT_EQ(back.rules.titlePrefix, s.rules.titlePrefix);
  EXPECT_EQ(back.rules.titleSuffix, s.rules.titleSuffix);
}

TEST(IniFile, UnwritableFileIsReported) {
  TempDir dir;
  // WriteIniValue does not create a missing folder; SaveAppSettings does, as the save into a new
  // options folder above relies on.
  EXPECT_FALSE(WriteIniValue(dir.path() / "missing" / "options.ini", "A", "k", "v"));
  AppSettings s;
  EXPECT_EQ(SaveAppSettings(dir.path(), s),
            SaveSettingsResult::WriteFailed);  // a folder, not a file
}

}  // namespace
}  // namespace plexomar
