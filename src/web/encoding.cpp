#include "web/encoding.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "web/ascii_text.h"

namespace plexomar {
namespace {

// iconv descriptors are costly to open and not shareable between threads, so
// each thread keeps one per direction.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts input; on an undecodable sequence calls onBad(out) and skips
  // `skip` bytes of input, so no input ever stops the conversion.
  template <typename OnBad>
  std::string Run(std::string_view input, std::size_t skip, OnBad onBad) {
    std::string out;
    out.reserve(input.size() * 3 / 2 + 16);
    Append(input, skip, onBad, out);
    return out;
  }

  // Run, appending to out.
  template <typename OnBad>
  void Append(std::string_view input, std::size_t skip, OnBad onBad, std::string& out) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char buffer[16384];
    while (inLeft > 0) {
      char* o = buffer;
      std::size_t oLeft = sizeof buffer;
      std::size_t rc = iconv(cd_, &in, &inLeft, &o, &oLeft);
      out.append(buffer, sizeof buffer - oLeft);
      if (rc != static_cast<std::size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (a sequence cut off at the end): replace and go on.
      onBad(out);
      std::size_t n = std::min(skip == 0 ? SequenceLength(in, inLeft) : skip, inLeft);
      in += n;
      inLeft -= n;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
  }

 private:
  static std::size_t SequenceLength(const char* p, std::size_t left) {
    unsigned char c = static_cast<unsigned char>(*p);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (n > left) return 1;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(p[k]) & 0xC0) != 0x80) return 1;
    return n;
  }
  iconv_t cd_;
};

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// GBK's two-byte characters in UTF-8, each decoded once by iconv itself, so
// a lookup gives exactly the text iconv would; iconv takes its time over
// every character, and pages hold tens of thousands of them.
class GbkPairs {
 public:
  static const GbkPairs& Shared() {
    static const GbkPairs pairs;
    return pairs;
  }
  // The character of lead and trail, or empty when the pair is none.
  std::string_view At(unsigned char lead, unsigned char trail) const {
    if (lead < kFirstLead || trail < kFirstTrail || trail == 0x7F || lead == 0xFF || trail == 0xFF)
      return {};
    const Entry& e = entries_[(lead - kFirstLead) * kTrails + (trail - kFirstTrail)];
    return {e.bytes, e.size};
  }

 private:
  static constexpr unsigned char kFirstLead = 0x81;
  static constexpr unsigned char kFirstTrail = 0x40;
  static constexpr int kLeads = 0xFF - kFirstLead;
  static constexpr int kTrails = 0xFF - kFirstTrail;
  struct Entry {
    unsigned char size = 0;
    char bytes[4] = {};
  };

  GbkPairs() : entries_(static_cast<std::size_t>(kLeads * kTrails)) {
    Converter conv("UTF-8", "GB18030");
    for (int lead = kFirstLead; lead < 0xFF; ++lead) {
      for (int trail = kFirstTrail; trail < 0xFF; ++trail) {
        if (trail == 0x7F) continue;
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        bool bad = false;
        std::string text;
        conv.Append({pair, 2}, 1, [&bad](std::string&) { bad = true; }, text);
        if (bad || text.empty() || text.size() > 4) continue;
        Entry& e = entries_[static_cast<std::size_t>((lead - kFirstLead) * kTrails + (trail - kFirstTrail))];
        e.size = static_cast<unsigned char>(text.size());
        std::memcpy(e.bytes, text.data(), text.size());
      }
    }
  }
  std::vector<Entry> entries_;
};

}  // namespace

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c >> 5) == 6) {
      n = 2;
      cp = c & 0x1F;
    } else if ((c >> 4) == 14) {
      n = 3;
      cp = c & 0x0F;
    } else if ((c >> 3) == 30) {
      n = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n;
  }
  return true;
}

std::string SanitizeUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t n = 1;
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      n = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
      if (n == 0 || i + n > text.size() || !IsValidUtf8(text.substr(i, n))) {
        out += kReplacement;
        ++i;
        continue;
      }
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

std::string GbkToUtf8(std::string_view gbk) {
  // Pages are mostly ASCII (markup and script): ASCII stretches are copied
  // as they are and only the stretches around other bytes go through iconv,
  // which takes its time over every byte. A stretch ends only where two ASCII
  // bytes follow each other: the first may still be the second byte of a
  // character begun before it, the second starts a character of its own in
  // any reading, so the output is the one conversion of the whole would give.
  thread_local Converter conv("UTF-8", "GB18030");
  const GbkPairs& pairs = GbkPairs::Shared();
  std::string out;
  out.reserve(gbk.size() + gbk.size() / 2);
  auto ascii = [&](std::size_t i) { return static_cast<unsigned char>(gbk[i]) < 0x80; };
  // A stretch of ASCII and two-byte characters only is read off the table;
  // any other bytes in it (four-byte forms, broken ones) and the whole
  // stretch goes to iconv.
  auto fromTable = [&](std::size_t from, std::size_t to) {
    const std::size_t mark = out.size();
    for (std::size_t k = from; k < to;) {
      const auto c = static_cast<unsigned char>(gbk[k]);
      if (c < 0x80) {
        out += static_cast<char>(c);
        ++k;
        continue;
      }
      const std::string_view character =
          k + 1 < to ? pairs.At(c, static_cast<unsigned char>(gbk[k + 1])) : std::string_view();
      if (character.empty()) {
        out.resize(mark);
        return false;
      }
      out.append(character);
      k += 2;
    }
    return true;
  };
  std::size_t i = 0;
  while (i < gbk.size()) {
    std::size_t end = i;
    while (end < gbk.size() && ascii(end)) ++end;
    out.append(gbk.substr(i, end - i));
    if (end == gbk.size()) break;
    i = end;
    end = i + 1;
    while (end < gbk.size() && !(ascii(end) && ascii(end - 1))) ++end;
    if (!fromTable(i, end))
      conv.Append(gbk.substr(i, end - i), 1, [](std::string& text) { text += kReplacement; }, out);
    i = end;
  }
  return out;
}

namespace {

// Calls f(c, utf8, size) for every character of the Basic Multilingual Plane
// above ASCII, in UTF-8: the tables below are filled by iconv itself.
template <typename F>
void ForEachBmpCharacter(F&& f) {
  for (char32_t c = 0x80; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    char utf8[3];
    const std::size_t n = c < 0x800 ? 2 : 3;
    if (n == 2) {
      utf8[0] = static_cast<char>(0xC0 | (c >> 6));
      utf8[1] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8[0] = static_cast<char>(0xE0 | (c >> 12));
      utf8[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8[2] = static_cast<char>(0x80 | (c & 0x3F));
    }
    f(c, utf8, n);
  }
}

// One character through iconv: the length of its form in out (0: none).
std::size_t ConvertCharacter(iconv_t cd, const char* in, std::size_t inSize, char (&out)[8]) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inPtr = const_cast<char*>(in);
  char* outPtr = out;
  std::size_t inLeft = inSize, outLeft = sizeof out;
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return 0;
  return sizeof out - outLeft;
}

// Which characters of the Basic Multilingual Plane GBK has, worked out once
// with the same converters the package is written with.
std::vector<bool> BuildGbkTable() {
  std::vector<bool> has(0x10000, false);
  for (char32_t c = 0; c < 0x80; ++c) has[c] = true;
  const iconv_t gb18030 = iconv_open("GB18030", "UTF-8");
  const iconv_t gbk = iconv_open("GBK", "UTF-8");
  if (gb18030 == reinterpret_cast<iconv_t>(-1) || gbk == reinterpret_cast<iconv_t>(-1)) {
    // Without converters nothing can be told apart; keep every character.
    has.assign(has.size(), true);
  } else {
    ForEachBmpCharacter([&](char32_t c, const char* utf8, std::size_t n) {
      char a[8], b[8];
      const std::size_t la = ConvertCharacter(gb18030, utf8, n, a);
      const std::size_t lb = ConvertCharacter(gbk, utf8, n, b);
      has[c] = la != 0 && la <= 2 && la == lb && std::memcmp(a, b, la) == 0;
    });
  }
  if (gb18030 != reinterpret_cast<iconv_t>(-1)) iconv_close(gb18030);
  if (gbk != reinterpret_cast<iconv_t>(-1)) iconv_close(gbk);
  return has;
}

const std::vector<bool>& GbkTable() {
  static const std::vector<bool> table = BuildGbkTable();
  return table;
}

// The character at i: its length (0 when the bytes there are not one) and code point.
std::size_t DecodeCharacter(std::string_view s, std::size_t i, char32_t& c) {
  const unsigned char lead = static_cast<unsigned char>(s[i]);
  std::size_t n;
  char32_t min;
  if ((lead >> 5) == 6) {
    n = 2, c = lead & 0x1F, min = 0x80;
  } else if ((lead >> 4) == 14) {
    n = 3, c = lead & 0x0F, min = 0x800;
  } else if ((lead >> 3) == 30) {
    n = 4, c = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const unsigned char next = static_cast<unsigned char>(s[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

namespace {

// The two-byte GB18030 form of each character of the Basic Multilingual
// Plane that has one (lead << 8 | trail; 0: none), from iconv itself, once.
const std::vector<std::uint16_t>& TwoByteForms() {
  static const std::vector<std::uint16_t> forms = [] {
    std::vector<std::uint16_t> table(0x10000, 0);
    const iconv_t cd = iconv_open("GB18030", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return table;
    ForEachBmpCharacter([&](char32_t c, const char* utf8, std::size_t n) {
      char out[8];
      if (ConvertCharacter(cd, utf8, n, out) == 2)
        table[c] = static_cast<std::uint16_t>(static_cast<unsigned char>(out[0]) << 8 |
                                              static_cast<unsigned char>(out[1]));
    });
    iconv_close(cd);
    return table;
  }();
  return forms;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
  bool ascii = true;
  for (unsigned char c : utf8)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return std::string(utf8);
  // Text of ASCII and two-byte characters (nearly all Chinese text) is read
  // off the table iconv filled; anything else goes through iconv whole.
  const std::vector<std::uint16_t>& forms = TwoByteForms();
  std::string out;
  out.reserve(utf8.size());
  bool tabled = true;
  for (std::size_t i = 0; i < utf8.size() && tabled;) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    char32_t c = 0;
    const std::size_t n = DecodeCharacter(utf8, i, c);
    const std::uint16_t form = n != 0 && c < forms.size() ? forms[c] : 0;
    tabled = form != 0;
    out += static_cast<char>(form >> 8);
    out += static_cast<char>(form & 0xFF);
    i += n;
  }
  if (tabled) return out;
  thread_local Converter conv("GB18030", "UTF-8");
  return conv.Run(utf8, 0, [](std::string& out) { out += '?'; });
}

bool GbkHasCharacter(char32_t c) {
  const std::vector<bool>& table = GbkTable();
  return c < table.size() && table[c];
}

std::string FitToGbk(std::string_view utf8, bool html, int& dropped) {
  const std::vector<bool>& table = GbkTable();
  auto lacks = [&table](char32_t c) { return c >= table.size() || !table[c]; };
  // Most texts hold nothing GBK lacks: look first, copy once.
  std::size_t i = 0;
  while (i < utf8.size()) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t c = 0;
    const std::size_t n = DecodeCharacter(utf8, i, c);
    if (n == 0) {
      ++i;
    } else if (lacks(c)) {
      break;
    } else {
      i += n;
    }
  }
  if (i == utf8.size()) return std::string(utf8);

  std::string out(utf8.substr(0, i));
  out.reserve(utf8.size() + 16);
  while (i < utf8.size()) {
    char32_t c = 0;
    const std::size_t n =
        static_cast<unsigned char>(utf8[i]) < 0x80 ? 0 : DecodeCharacter(utf8, i, c);
    if (n == 0) {  // ASCII, or bytes that are not UTF-8: as they are
      out += utf8[i++];
      continue;
    }
    if (!lacks(c)) {
      out.append(utf8.substr(i, n));
    } else if (html) {
      char reference[16];
      std::snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(c));
      out += reference;
    } else {
      ++dropped;
    }
    i += n;
  }
  return out;
}

namespace {

// Well-formed UTF-8 into UTF-16LE by hand: the Business Assistant package is
// megabytes of it, and iconv takes its time over every character. Any
// sequence that is not well-formed (overlong, a surrogate, past U+10FFFF,
// cut off) gives up, and iconv converts the whole text with its own rules.
bool WellFormedUtf8ToUtf16Le(std::string_view utf8, std::string& out) {
  out.reserve(utf8.size() * 2);
  auto unit = [&out](char32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  auto trail = [&utf8](std::size_t at) {
    return at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    char32_t c;
    std::size_t n;
    if (lead < 0x80) {
      c = lead, n = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      c = lead & 0x1F, n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      c = lead & 0x0F, n = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      c = lead & 0x07, n = 4;
    } else {
      return false;
    }
    for (std::size_t k = 1; k < n; ++k) {
      if (!trail(i + k)) return false;
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    if ((n == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
        (n == 4 && (c < 0x10000 || c > 0x10FFFF)))
      return false;
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
    i += n;
  }
  return true;
}

}  // namespace

std::string Utf8ToUtf16Le(std::string_view utf8) {
  std::string out;
  if (WellFormedUtf8ToUtf16Le(utf8, out)) return out;
  thread_local Converter conv("UTF-16LE", "UTF-8");
  return conv.Run(utf8, 0, [](std::string& out) { out += std::string("\xFD\xFF", 2); });
}

std::string Utf16LeToUtf8(std::string_view utf16) {
  thread_local Converter conv("UTF-8", "UTF-16LE");
  return conv.Run(utf16.substr(0, utf16.size() & ~static_cast<std::size_t>(1)), 2,
                  [](std::string& out) { out += kReplacement; });
}

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
  if (at > text.size() || text.size() - at < word.size()) return false;
  return AsciiLower(text.substr(at, word.size())) == word;
}

enum class Declared { Unknown, Utf8, Gbk };

Declared CharsetFromName(std::string_view name) {
  const std::string label = AsciiLower(Trim(name));
  if (label == "utf-8" || label == "utf8" || label == "unicode-1-1-utf-8") return Declared::Utf8;
  static constexpr std::string_view kGbk[] = {
      "gbk",     "gb2312",   "gb18030",   "x-gbk",   "cp936",      "windows-936", "euc-cn",
      "chinese", "csgb2312", "iso-ir-58", "gb_2312", "gb_2312-80", "ms936"};
  for (std::string_view g : kGbk)
    if (label == g) return Declared::Gbk;
  return Declared::Unknown;
}

// The charset parameter of a Content-Type value ("text/html; charset=GBK").
std::string CharsetParameter(std::string_view value) {
  for (std::size_t at = FindText(value, "charset", 0, true); at != std::string_view::npos;
       at = FindText(value, "charset", at + 7, true)) {
    std::size_t p = at + 7;
    while (p < value.size() && IsSpace(value[p])) ++p;
    if (p >= value.size() || value[p] != '=') continue;
    ++p;
    while (p < value.size() && IsSpace(value[p])) ++p;
    if (p < value.size() && (value[p] == '"' || value[p] == '\'')) {
      const char quote = value[p++];
      const std::size_t end = value.find(quote, p);
      return std::string(value.substr(p, end == std::string_view::npos ? end : end - p));
    }
    std::size_t end = p;
    while (end < value.size() && !IsSpace(value[end]) && value[end] != ';') ++end;
    return std::string(value.substr(p, end - p));
  }
  return {};
}

struct Attribute {
  std::string name;  // lower case
  std::string_view value;
};

// Reads the attributes of the tag whose name ends at pos, up to its ">";
// pos ends after it. Quoted values may hold ">".
std::vector<Attribute> ReadAttributes(std::string_view text, std::size_t& pos) {
  std::vector<Attribute> attributes;
  while (pos < text.size()) {
    while (pos < text.size() && (IsSpace(text[pos]) || text[pos] == '/')) ++pos;
    if (pos >= text.size()) break;
    if (text[pos] == '>') {
      ++pos;
      break;
    }
    std::size_t nameEnd = pos;
    while (nameEnd < text.size() && !IsSpace(text[nameEnd]) && text[nameEnd] != '=' &&
           text[nameEnd] != '>' && text[nameEnd] != '/')
      ++nameEnd;
    if (nameEnd == pos) ++nameEnd;  // a stray "=": step over it
    Attribute attribute{AsciiLower(text.substr(pos, nameEnd - pos)), {}};
    pos = nameEnd;
    std::size_t p = pos;
    while (p < text.size() && IsSpace(text[p])) ++p;
    if (p < text.size() && text[p] == '=') {
      ++p;
      while (p < text.size() && IsSpace(text[p])) ++p;
      if (p < text.size() && (text[p] == '"' || text[p] == '\'')) {
        const char quote = text[p++];
        std::size_t end = text.find(quote, p);
        if (end == std::string_view::npos) end = text.size();
        attribute.value = text.substr(p, end - p);
        pos = end < text.size() ? end + 1 : end;
      } else {
        std::size_t end = p;
        while (end < text.size() && !IsSpace(text[end]) && text[end] != '>') ++end;
        attribute.value = text.substr(p, end - p);
        pos = end;
      }
    }
    attributes.push_back(std::move(attribute));
  }
  return attributes;
}

bool IsHeadTag(std::string_view name) {
  static constexpr std::string_view kHead[] = {"html", "head",     "meta",    "link",
                                               "base", "noscript", "template"};
  for (std::string_view h : kHead)
    if (name == h) return true;
  return false;
}

// The charset the head's first meta declaration names (passing over names
// this program does not know). Comments, and the contents of scripts, styles
// and the title, are skipped: the text they hold is not markup.
Declared HeadDeclaration(std::string_view text) {
  std::size_t pos = 0;
  while ((pos = text.find('<', pos)) != std::string_view::npos) {
    if (text.compare(pos, 4, "<!--") == 0) {
      const std::size_t end = text.find("-->", pos + 4);
      if (end == std::string_view::npos) break;
      pos = end + 3;
      continue;
    }
    if (StartsWithNoCase(text, pos, "</head") || StartsWithNoCase(text, pos, "<body")) break;
    std::size_t nameEnd = pos + 1;
    if (nameEnd < text.size() && text[nameEnd] == '/') ++nameEnd;
    const std::size_t nameStart = nameEnd;
    while (nameEnd < text.size() && std::isalnum(static_cast<unsigned char>(text[nameEnd])))
      ++nameEnd;
    if (nameEnd == nameStart) {
      ++pos;
      continue;
    }
    const std::string name = AsciiLower(text.substr(nameStart, nameEnd - nameStart));
    const bool closing = nameStart != pos + 1;
    std::size_t after = nameEnd;
    const std::vector<Attribute> attributes = ReadAttributes(text, after);
    pos = after;
    if (closing) continue;
    if (name == "meta") {
      bool pragma = false;
      std::string_view content;
      for (const Attribute& a : attributes) {
        if (a.name == "charset") {
          const Declared d = CharsetFromName(a.value);
          if (d != Declared::Unknown) return d;
        } else if (a.name == "http-equiv") {
          pragma = AsciiLower(Trim(a.value)) == "content-type";
        } else if (a.name == "content") {
          content = a.value;
        }
      }
      if (pragma) {
        const Declared d = CharsetFromName(CharsetParameter(content));
        if (d != Declared::Unknown) return d;
      }
    } else if (name == "script" || name == "style" || name == "title") {
      const std::size_t end = FindText(text, "</" + name, pos, true);
      if (end == std::string_view::npos) break;
      pos = end;
    } else if (!IsHeadTag(name)) {
      // Any other element begins the body (as an HTML parser sees it): a
      // declaration after it is content, such as a description's markup.
      break;
    }
  }
  return Declared::Unknown;
}

// Valid UTF-8 holding a sequence of three or more bytes. Text with only
// two-byte sequences is left out: GBK text is often that by chance (女装 is),
// while Chinese in UTF-8 takes three bytes a character.
bool LooksUtf8(std::string_view bytes) {
  bool wide = false;
  for (unsigned char c : bytes)
    if (c >= 0xE0) {
      wide = true;
      break;
    }
  return wide && IsValidUtf8(bytes);
}

// Bytes that are UTF-8 beyond doubt: valid, with many multi-byte sequences.
// GBK text is valid UTF-8 only by chance, and a chance that holds for a word
// (女装) does not hold for sixteen characters in a row of real text.
bool PlainlyUtf8(std::string_view bytes) {
  constexpr int kMany = 16;
  int sequences = 0;
  for (unsigned char c : bytes)
    if (c >= 0xC2 && c <= 0xF4 && ++sequences >= kMany) break;
  return sequences >= kMany && IsValidUtf8(bytes);
}

// A declared GBK gives way only to bytes that are plainly UTF-8: a page saved
// again as UTF-8 keeps the meta it was written with.
PageCharset FromDeclared(Declared d, std::string_view bytes) {
  if (d == Declared::Utf8) return PageCharset::Utf8;
  return PlainlyUtf8(bytes) ? PageCharset::Utf8 : PageCharset::Gbk;
}

std::optional<PageCharset> ByteOrderMark(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return PageCharset::Utf8;
  if (bytes.substr(0, 2) == "\xFF\xFE") return PageCharset::Utf16Le;
  if (bytes.substr(0, 2) == "\xFE\xFF") return PageCharset::Utf16Be;
  return std::nullopt;
}

std::string DecodeAs(std::string_view bytes, PageCharset charset) {
  switch (charset) {
    case PageCharset::Utf16Le:
      return Utf16LeToUtf8(bytes.substr(bytes.substr(0, 2) == "\xFF\xFE" ? 2 : 0));
    case PageCharset::Utf16Be: {
      std::string swapped(bytes.substr(bytes.substr(0, 2) == "\xFE\xFF" ? 2 : 0));
      for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
      return Utf16LeToUtf8(swapped);
    }
    case PageCharset::Utf8:
      if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
      return SanitizeUtf8(bytes);
    case PageCharset::Gbk:
      break;
  }
  return GbkToUtf8(bytes);
}

}  // namespace

PageCharset DetectPageCharset(std::string_view bytes, std::string_view contentType) {
  const Declared header = CharsetFromName(CharsetParameter(contentType));
  if (header != Declared::Unknown) return FromDeclared(header, bytes);
  if (const auto mark = ByteOrderMark(bytes)) return *mark;
  const Declared meta = HeadDeclaration(bytes);
  if (meta != Declared::Unknown) return FromDeclared(meta, bytes);
  return LooksUtf8(bytes) ? PageCharset::Utf8 : PageCharset::Gbk;
}

std::string PageText(std::string_view bytes, std::string_view contentType) {
  std::string text = DecodeAs(bytes, DetectPageCharset(bytes, contentType));
  // A zero byte is never part of a UTF-8 or GBK character, so making them
  // spaces after decoding is the same as before, and right for UTF-16 too.
  for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at + 1))
    text[at] = ' ';
  return text;
}

std::string ResponseContentType(std::string_view headers) {
  std::string value;
  std::size_t pos = 0;
  while (pos < headers.size()) {
    std::size_t end = headers.find('\n', pos);
    if (end == std::string_view::npos) end = headers.size();
    const std::string_view line = headers.substr(pos, end - pos);
    pos = end + 1;
    if (StartsWithNoCase(line, 0, "http/"))
      value.clear();
    else if (StartsWithNoCase(line, 0, "content-type:"))
      value = Trim(line.substr(13));
  }
  return value;
}

std::string FileText(std::string_view bytes, std::optional<PageCharset> known) {
  if (const auto mark = ByteOrderMark(bytes)) return DecodeAs(bytes, *mark);
  if (known) return DecodeAs(bytes, *known);
  return DecodeAs(bytes, LooksUtf8(bytes) ? PageCharset::Utf8 : PageCharset::Gbk);
}

std::string Utf8BytesFromAnsi(std::string_view text) {
  std::string out(text);
  out.push_back('\0');
  return out;
}

std::string AnsiFromUtf8Bytes(std::string_view bytes) {
  std::size_t zero = bytes.find('\0');
  return std::string(bytes.substr(0, zero));
}

std::string Utf16FromAnsi(std::string_view text) {
  std::string out = Utf8ToUtf16Le(text);
  out.append(2, '\0');
  return out;
}

}  // namespace plexomar
