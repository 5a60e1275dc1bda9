#include "web/encoding.h"

#include <gtest/gtest.h>

#include "web/time_text.h"

using namespace plexomar;

TEST(Encoding, GbkRoundTripsAndPageText) {
  const std::string gbk = "\xD6\xD0\xCE\xC4 abc";  // "中文 abc"
  EXPECT_EQ(GbkToUtf8(gbk), "中文 abc");
  EXPECT_EQ(Utf8ToGbk("中文 abc"), gbk);
  // A character outside GBK survives through GB18030.
  EXPECT_EQ(GbkToUtf8(Utf8ToGbk("😀€")), "😀€");
  // Zero bytes become spaces before decoding.
  EXPECT_EQ(PageText(std::string("a\0\xD6\xD0", 4)), "a 中");
}

TEST(Encoding, DeclaredUtf8IsHonoured) {
  const std::string utf8Page = "<meta charset=\"utf-8\">中文";
  EXPECT_EQ(PageText(utf8Page), utf8Page);
  EXPECT_EQ(PageText("中文", "text/html; charset=UTF-8"), "中文");
  // A GBK header wins over body text that mentions utf-8 later on.
  EXPECT_EQ(PageText("\xD6\xD0", "text/html;charset=GBK"), "中");
}

TEST(Encoding, BadBytesNeverStopTheConversion) {
  const std::string bad = "a\xFF\xD6\xD0\x81";  // stray 0xFF and a cut-off lead byte
  const std::string text = GbkToUtf8(bad);
  EXPECT_TRUE(IsValidUtf8(text));
  EXPECT_NE(text.find("中"), std::string::npos);
  EXPECT_EQ(Utf8ToGbk("a\xC3"), "a?");
  EXPECT_TRUE(IsValidUtf8(SanitizeUtf8("x\xE4\xB8y")));
  EXPECT_EQ(GbkToUtf8(""), "");
}

TEST(Encoding, Utf16AndZeroTerminatedForms) {
  EXPECT_EQ(Utf8ToUtf16Le("A中"), std::string("A\0\x2D\x4E", 4));
  EXPECT_EQ(Utf16FromAnsi("A"), std::string("A\0\0\0", 4));
  EXPECT_EQ(Utf16LeToUtf8(std::string("A\0\x2D\x4E", 4)), "A中");
  EXPECT_EQ(Utf8BytesFromAnsi("ab"), std::string("ab\0", 3));
  EXPECT_EQ(AnsiFromUtf8Bytes(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(DecodeGbkOrUtf8("\xD6\xD0"), "中");
  EXPECT_EQ(DecodeGbkOrUtf8("中"), "中");
}

TEST(LogTimeText, LeavesOutZeroTails) {
  EXPECT_EQ(LogTimeText({2017, 5, 8, 9, 3, 27}), "2017年5月8日9时3分27秒");
  EXPECT_EQ(LogTimeText({2017, 5, 8, 9, 3, 0}), "2017年5月8日9时3分");
  EXPECT_EQ(LogTimeText({2017, 5, 8, 9, 0, 0}), "2017年5月8日9时");
  EXPECT_EQ(LogTimeText({2017, 5, 8, 0, 0, 0}), "2017年5月8日");
  EXPECT_EQ(LogTimeText({2017, 12, 31, 0, 0, 5}), "2017年12月31日0时0分5秒");
  EXPECT_EQ(LogTimeText({2017, 1, 2, 9, 0, 30}), "2017年1月2日9时0分30秒");
}
