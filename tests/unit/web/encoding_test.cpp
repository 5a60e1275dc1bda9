#include "web/encoding.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <vector>

#include "web/time_text.h"

using namespace plexomar;

// One iconv pass over the whole text, the reference the program's own
// conversions are held to. A sequence iconv refuses is replaced (one byte
// skipped) when a replacement is given, else the text has no answer ("").
static std::string IconvWhole(const char* to, const char* from, const std::string& text,
                              const char* replacement = nullptr) {
  iconv_t cd = iconv_open(to, from);
  std::string out;
  char* in = const_cast<char*>(text.data());
  std::size_t left = text.size();
  while (left > 0) {
    char buffer[256];
    char* o = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t rc = iconv(cd, &in, &left, &o, &room);
    out.append(buffer, sizeof buffer - room);
    if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    if (!replacement) {
      out = "(not well-formed)";
      break;
    }
    out += replacement;
    ++in;
    --left;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

TEST(Encoding, GbkRoundTripsAndPageText) {
  const std::string gbk = "\xD6\xD0\xCE\xC4 abc";  // "中文 abc"
  EXPECT_EQ(GbkToUtf8(gbk), "中文 abc");
  EXPECT_EQ(Utf8ToGbk("中文 abc"), gbk);
  // A character outside GBK survives through GB18030.
  EXPECT_EQ(GbkToUtf8(Utf8ToGbk("😀€")), "😀€");
  // Zero bytes become spaces before decoding.
  EXPECT_EQ(PageText(std::string("a\0\xD6\xD0", 4)), "a 中");
}

static std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Each page holds 中文 in the charset it really has; what decides is the
// header, then a byte-order mark, then the head's first meta declaration.
TEST(Encoding, PagesAreReadByTheirRealCharset) {
  const std::string gbk = "\xD6\xD0\xCE\xC4";    // 中文 in GBK
  const std::string women = "\xC5\xAE\xD7\xB0";  // 女装 in GBK: valid UTF-8 by chance
  const std::string scriptUtf8 = "<script charset=\"utf-8\" src=\"//x/a.js\"></script>";
  struct Case {
    const char* what;
    std::string bytes;
    std::string contentType;
    PageCharset charset;
  };
  const std::vector<Case> cases = {
      {"GBK page with a UTF-8 script and a GBK meta",
       "<html><head>" + scriptUtf8 + "<meta charset=\"gbk\"></head><body>" + gbk, "",
       PageCharset::Gbk},
      {"GBK page with only a UTF-8 script", "<html><head>" + scriptUtf8 + "</head>" + gbk, "",
       PageCharset::Gbk},
      {"link attributes never count",
       "<head><link charset=utf-8 rel=stylesheet href=a.css></head>" + gbk, "", PageCharset::Gbk},
      {"http-equiv declaration",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=GBK\">" + gbk, "",
       PageCharset::Gbk},
      {"http-equiv with its attributes the other way round",
       "<META CONTENT='text/html;charset=utf-8' HTTP-EQUIV='content-type'>中文", "",
       PageCharset::Utf8},
      {"content without http-equiv is not a declaration",
       "<meta name=x content=\"charset=utf-8\">" + gbk, "", PageCharset::Gbk},
      // What a page declares holds even when its bytes happen to be valid UTF-8.
      {"GBK declared by the meta holds over bytes that are valid UTF-8",
       "<meta charset=\"gbk\"><title>" + women + "</title>", "", PageCharset::Gbk},
      {"GBK declared by the header holds over bytes that are valid UTF-8", "<p>" + women + "</p>",
       "text/html;charset=GBK", PageCharset::Gbk},
      // ...except by bytes that are plainly UTF-8: a page saved again under its old meta.
      {"GBK meta over long UTF-8 text", "<meta charset=\"gbk\"><p>" + Repeat("中文", 8), "",
       PageCharset::Utf8},
      {"GB2312 header over long UTF-8 text", "<p>" + Repeat("中文", 8), "text/html; charset=gb2312",
       PageCharset::Utf8},
      {"GBK meta over UTF-8 text of a few characters", "<meta charset=gbk><p>" + Repeat("装饰", 7),
       "", PageCharset::Gbk},
      {"GBK meta over long GBK text", "<meta charset=gbk><p>" + Repeat(gbk, 40), "",
       PageCharset::Gbk},
      {"GBK meta over long UTF-8 text with one invalid byte",
       "<meta charset=gbk><p>" + Repeat("装饰", 20) + "\xFF", "", PageCharset::Gbk},
      {"header wins over the meta", "<meta charset=\"utf-8\">" + gbk,
       "text/html; charset=\"gb2312\"", PageCharset::Gbk},
      {"UTF-8 header", "<meta charset=gbk>中文", "text/html; charset=UTF-8", PageCharset::Utf8},
      {"an unknown header charset is passed over", "<meta charset=gbk>" + gbk,
       "text/html; charset=iso-8859-1", PageCharset::Gbk},
      {"a byte-order mark before the meta", "\xEF\xBB\xBF<meta charset=gbk>中文", "",
       PageCharset::Utf8},
      {"a declaration in a comment is not one", "<head><!-- <meta charset=\"utf-8\"> -->" + gbk, "",
       PageCharset::Gbk},
      {"a declaration inside a script is not one",
       "<head><script>document.write('<meta charset=\"utf-8\"><body>');</script>"
       "<meta charset=\"gbk\"></head>" +
           gbk,
       "", PageCharset::Gbk},
      {"a meta after the head is description text",
       "<head><title>t</title></head><body><meta charset=\"utf-8\">" + gbk, "", PageCharset::Gbk},
      {"markup that begins the body ends the head",
       "var offer_details={\"content\":\"<div><meta charset=utf-8>" + gbk, "", PageCharset::Gbk},
      {"a quoted > inside an attribute",
       "<head><script src=\"a>b\" charset=\"utf-8\"></script>" + gbk, "", PageCharset::Gbk},
      {"no declaration, UTF-8 Chinese", "<html><p>中文</p>", "", PageCharset::Utf8},
      {"no declaration, GBK", "<html><p>" + gbk + "</p>", "", PageCharset::Gbk},
      {"no declaration, GBK that is two-byte UTF-8 by chance", women, "", PageCharset::Gbk},
      {"no declaration, ASCII", "<html></html>", "", PageCharset::Gbk},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectPageCharset(c.bytes, c.contentType), c.charset) << c.what;
    const std::string text = PageText(c.bytes, c.contentType);
    EXPECT_TRUE(IsValidUtf8(text)) << c.what;
    const bool chinese =
        c.bytes.find(gbk) != std::string::npos || c.bytes.find("中文") != std::string::npos;
    if (chinese) {
      EXPECT_NE(text.find("中文"), std::string::npos) << c.what << ": " << text;
    }
  }
  EXPECT_EQ(PageText(women), "女装");
  EXPECT_EQ(PageText("<p>" + women, "text/html; charset=gbk"), "<p>女装");
  EXPECT_EQ(PageText("\xEF\xBB\xBF"
                     "a中"),
            "a中");
  EXPECT_EQ(PageText(std::string("\xFF\xFE"
                                 "a\0\0\0\x2D\x4E",
                                 8)),
            "a 中");
  EXPECT_EQ(PageText(std::string("\xFE\xFF\0a\x4E\x2D", 6)), "a中");
}

TEST(Encoding, ContentTypeOfTheLastResponse) {
  EXPECT_EQ(ResponseContentType("HTTP/1.1 302 Found\r\nContent-Type: text/html;charset=GBK\r\n"
                                "Location: /b\r\n\r\nHTTP/1.1 200 OK\r\ncontent-type:  text/html; "
                                "charset=utf-8 \r\n\r\n"),
            "text/html; charset=utf-8");
  EXPECT_EQ(ResponseContentType("HTTP/1.1 302 Found\r\nContent-Type: text/html\r\n\r\n"
                                "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n"),
            "");
  EXPECT_EQ(ResponseContentType(""), "");
}

// What the CSV package may hold: characters a GBK reader reads back. Others
// become character references in HTML and are left out (and counted) elsewhere.
TEST(Encoding, TextFittedToGbk) {
  struct Case {
    const char* what;
    std::string text;
    std::string html;   // fitted as HTML
    std::string plain;  // fitted as plain text
    int dropped;        // from the plain text
  };
  const std::vector<Case> cases = {
      {"GBK text stays", "中文 abc ①‰·—￡", "中文 abc ①‰·—￡", "中文 abc ①‰·—￡", 0},
      {"emoji", "好😀物", "好&#x1F600;物", "好物", 1},
      {"euro: GB18030 writes it where GBK has none", "5€", "5&#x20AC;", "5", 1},
      {"two-byte in GB18030 only", "ḿ", "&#x1E3F;", "", 1},
      {"four-byte in GB18030", "・™㐀", "&#x30FB;&#x2122;&#x3400;", "", 3},
      {"bytes that are not UTF-8 pass", "a\xFF" "b", "a\xFF" "b", "a\xFF" "b", 0},
      {"empty", "", "", "", 0},
  };
  for (const Case& c : cases) {
    int none = 0;
    EXPECT_EQ(FitToGbk(c.text, true, none), c.html) << c.what;
    EXPECT_EQ(none, 0) << c.what;
    int dropped = 0;
    EXPECT_EQ(FitToGbk(c.text, false, dropped), c.plain) << c.what;
    EXPECT_EQ(dropped, c.dropped) << c.what;
  }
  // Whatever went in, the package bytes of the fitted text are GBK bytes a GBK
  // reader decodes back to the same text.
  std::string every;
  for (char32_t c = 0xA0; c < 0x10000; c += 7)
    if (c < 0xD800 || c > 0xDFFF)
      every += Utf16LeToUtf8(std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)});
  int dropped = 0;
  const std::string fitted = FitToGbk(every, false, dropped);
  EXPECT_GT(dropped, 0);
  const std::string bytes = Utf8ToGbk(fitted);
  const iconv_t gbk = iconv_open("UTF-8", "GBK");
  ASSERT_NE(gbk, reinterpret_cast<iconv_t>(-1));
  std::string back(bytes.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  char* out = back.data();
  std::size_t inLeft = bytes.size(), outLeft = back.size();
  EXPECT_NE(iconv(gbk, &in, &inLeft, &out, &outLeft), static_cast<std::size_t>(-1));
  iconv_close(gbk);
  back.resize(back.size() - outLeft);
  EXPECT_EQ(back, fitted);
  EXPECT_TRUE(GbkHasCharacter(U'中'));
  EXPECT_FALSE(GbkHasCharacter(U'€'));
  EXPECT_FALSE(GbkHasCharacter(0x1F600));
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

// Stretches of ASCII skip iconv; what comes out must be what one conversion
// of the whole text gives, for any bytes: a second byte of a character may
// be ASCII, and a broken character may end on one.
TEST(Encoding, GbkConvertedInStretchesEqualsOneConversion) {
  auto whole = [](const std::string& gbk) {
    return IconvWhole("UTF-8", "GB18030", gbk, "\xEF\xBF\xBD");
  };
  // Leads, digits of four-byte forms, ASCII second bytes, stray bytes.
  const unsigned char alphabet[] = {0x81, 0x82, 0xD6, 0xFE, 0x30, 0x39, 0x41, 0x7E,
                                    0x7F, 0x20, 0x61, 0x80, 0xFF, 0xA1, 0xD0, 0xB0};
  unsigned seed = 12345;
  for (int n = 0; n < 20000; ++n) {
    std::string gbk;
    const int length = 1 + n % 12;
    for (int k = 0; k < length; ++k) {
      seed = seed * 1103515245u + 12345u;
      gbk += static_cast<char>(alphabet[(seed >> 16) % sizeof alphabet]);
    }
    ASSERT_EQ(GbkToUtf8(gbk), whole(gbk)) << testing::PrintToString(gbk);
  }
  // Every two-byte form, then text as pages hold it.
  std::string pairs;
  for (int lead = 0x80; lead <= 0xFF; ++lead)
    for (int trail = 0x30; trail <= 0xFF; ++trail) {
      pairs += static_cast<char>(lead);
      pairs += static_cast<char>(trail);
      pairs += "a ";
    }
  EXPECT_EQ(GbkToUtf8(pairs), whole(pairs));
  const std::string page = Utf8ToGbk("<title>纯棉T恤 短袖 夏季</title><p>颜色分类：白色、黑色；€ 😀</p>");
  EXPECT_EQ(GbkToUtf8(page), whole(page));
  EXPECT_EQ(GbkToUtf8(page), "<title>纯棉T恤 短袖 夏季</title><p>颜色分类：白色、黑色；€ 😀</p>");
}

// GBK is read off a table for ASCII and two-byte characters and made by
// iconv otherwise: both must give what one iconv pass gives, on any input.
TEST(Encoding, GbkMadeFromTheTableEqualsOneIconvConversion) {
  auto whole = [](const std::string& utf8) { return IconvWhole("GB18030", "UTF-8", utf8); };
  for (const std::string text : {"纯棉T恤 短袖", "€ © ¥ · — “引号” 𠀀 😀 \u00A0 \uFFFF", "颜色分类：白色；尺码：XL"})
    EXPECT_EQ(Utf8ToGbk(text), whole(text)) << text;
  // Pieces of characters of every length, stray and overlong bytes.
  const std::string pieces[] = {"a", "中", "€", "©", "😀", "\xC0\x80", "\xE0\x82\xA9", "\xED\xA0\x80",
                                "\xE4", "\xB8", "\xFF", " "};
  unsigned seed = 4242;
  for (int n = 0; n < 20000; ++n) {
    std::string utf8;
    for (int k = 0; k < 1 + n % 6; ++k) {
      seed = seed * 1103515245u + 12345u;
      utf8 += pieces[(seed >> 16) % std::size(pieces)];
    }
    const std::string expected = whole(utf8);
    const std::string converted = Utf8ToGbk(utf8);
    if (expected == "(not well-formed)")
      ASSERT_NE(converted.find('?'), std::string::npos) << testing::PrintToString(utf8);
    else
      ASSERT_EQ(converted, expected) << testing::PrintToString(utf8);
  }
}

// UTF-16 is written by hand for well-formed text and by iconv otherwise:
// both must give what iconv gives, byte for byte, on any input.
TEST(Encoding, Utf16EqualsOneIconvConversion) {
  auto whole = [](const std::string& utf8) { return IconvWhole("UTF-16LE", "UTF-8", utf8); };
  // Well-formed text of every length class, and the edges of each.
  for (const std::string text :
       {"", "A", "女装 T恤", "€ 😀 \u0080 \u07FF \u0800 \uFFFD \uFFFF \U00010000 \U0010FFFF"})
    EXPECT_EQ(Utf8ToUtf16Le(text), whole(text)) << text;
  // Random bytes around the edges: only where iconv takes the whole text is
  // there one answer to compare with (otherwise iconv's own replacement runs).
  const unsigned char alphabet[] = {0x41, 0x80, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xED,
                                    0xEF, 0xF0, 0xF4, 0xF5, 0xA0, 0x9F, 0x8F, 0x90};
  unsigned seed = 777;
  int compared = 0;
  for (int n = 0; n < 50000; ++n) {
    std::string utf8;
    const int length = 1 + n % 8;
    for (int k = 0; k < length; ++k) {
      seed = seed * 1103515245u + 12345u;
      utf8 += static_cast<char>(alphabet[(seed >> 16) % sizeof alphabet]);
    }
    const std::string expected = whole(utf8);
    const std::string converted = Utf8ToUtf16Le(utf8);
    if (expected == "(not well-formed)") {
      // What iconv refuses is replaced, never converted as if well-formed.
      bool replaced = false;
      for (std::size_t at = 0; at + 1 < converted.size(); at += 2)
        replaced = replaced || converted.compare(at, 2, "\xFD\xFF") == 0;
      ASSERT_TRUE(replaced) << testing::PrintToString(utf8);
      continue;
    }
    ++compared;
    ASSERT_EQ(converted, expected) << testing::PrintToString(utf8);
  }
  EXPECT_GT(compared, 500);
  // Text that is not well-formed still converts, with a replacement.
  EXPECT_EQ(Utf8ToUtf16Le("a\xFF" "b"), std::string("a\0\xFD\xFF" "b\0", 6));
  EXPECT_EQ(whole("\xED\xA0\x80"), "(not well-formed)");  // a surrogate
  EXPECT_EQ(Utf8ToUtf16Le("\xED\xA0\x80"), std::string("\xFD\xFF", 2));
}

TEST(Encoding, Utf16AndZeroTerminatedForms) {
  EXPECT_EQ(Utf8ToUtf16Le("A中"), std::string("A\0\x2D\x4E", 4));
  EXPECT_EQ(Utf16FromAnsi("A"), std::string("A\0\0\0", 4));
  EXPECT_EQ(Utf16LeToUtf8(std::string("A\0\x2D\x4E", 4)), "A中");
  EXPECT_EQ(Utf8BytesFromAnsi("ab"), std::string("ab\0", 3));
  EXPECT_EQ(AnsiFromUtf8Bytes(std::string("ab\0cd", 5)), "ab");
  // Files: a byte-order mark, else what the file is known to be, else the bytes.
  EXPECT_EQ(FileText("\xC5\xAE\xD7\xB0", PageCharset::Gbk), "女装");  // valid UTF-8 too
  EXPECT_EQ(FileText("\xC5\xAE\xD7\xB0", std::nullopt), "女装");
  EXPECT_EQ(FileText("\xEF\xBB\xBF中", PageCharset::Gbk), "中");
  EXPECT_EQ(FileText("\xD6\xD0", std::nullopt), "中");
  EXPECT_EQ(FileText("中", std::nullopt), "中");
}

TEST(LogTimeText, LeavesOutZeroTails) {
  EXPECT_EQ(LogTimeText({2017, 5, 8, 9, 3, 27}), "2017年5月8日9时3分27秒");
  EXPECT_EQ(LogTimeText({2017, 5, 8, 9, 3, 0}), "2017年5月8日9时3分");
  EXPECT_EQ(LogTimeText({2017, 5, 8, 9, 0, 0}), "2017年5月8日9时");
  EXPECT_EQ(LogTimeText({2017, 5, 8, 0, 0, 0}), "2017年5月8日");
  EXPECT_EQ(LogTimeText({2017, 12, 31, 0, 0, 5}), "2017年12月31日0时0分5秒");
  EXPECT_EQ(LogTimeText({2017, 1, 2, 9, 0, 30}), "2017年1月2日9时0分30秒");
}
