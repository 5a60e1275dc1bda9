#include "web/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "web/text_utils.h"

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
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    out.reserve(input.size() * 3 / 2 + 16);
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
    return out;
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
  // Pure ASCII needs no conversion; most markers and many pages are ASCII.
  bool ascii = true;
  for (unsigned char c : gbk)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return std::string(gbk);
  thread_local Converter conv("UTF-8", "GB18030");
  return conv.Run(gbk, 1, [](std::string& out) { out += kReplacement; });
}

std::string Utf8ToGbk(std::string_view utf8) {
  bool ascii = true;
  for (unsigned char c : utf8)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return std::string(utf8);
  thread_local Converter conv("GB18030", "UTF-8");
  return conv.Run(utf8, 0, [](std::string& out) { out += '?'; });
}

std::string Utf8ToUtf16Le(std::string_view utf8) {
  thread_local Converter conv("UTF-16LE", "UTF-8");
  return conv.Run(utf8, 0, [](std::string& out) { out += std::string("\xFD\xFF", 2); });
}

std::string Utf16LeToUtf8(std::string_view utf16) {
  thread_local Converter conv("UTF-8", "UTF-16LE");
  return conv.Run(utf16.substr(0, utf16.size() & ~static_cast<std::size_t>(1)), 2,
                  [](std::string& out) { out += kReplacement; });
}

bool DeclaresUtf8(std::string_view bytes, std::string_view contentType) {
  auto declares = [](std::string_view text) {
    std::size_t at = FindText(text, "charset", 0, true);
    while (at != std::string_view::npos) {
      std::size_t p = at + 7;
      while (p < text.size() && (text[p] == ' ' || text[p] == '=' || text[p] == '"' ||
                                 text[p] == '\''))
        ++p;
      std::string_view rest = text.substr(p, 5);
      if (AsciiLower(rest) == "utf-8" || AsciiLower(rest.substr(0, 4)) == "utf8") return true;
      at = FindText(text, "charset", at + 7, true);
    }
    return false;
  };
  if (!contentType.empty()) {
    if (FindText(contentType, "charset", 0, true) != std::string_view::npos)
      return declares(contentType);
  }
  // Only the head of a page can declare its charset; looking further would let
  // an item's description text decide.
  return declares(bytes.substr(0, 4096));
}

std::string PageText(std::string_view bytes, std::string_view contentType) {
  std::string text(bytes);
  for (char& c : text)
    if (c == '\0') c = ' ';
  if (DeclaresUtf8(text, contentType)) return SanitizeUtf8(text);
  return GbkToUtf8(text);
}

std::string DecodeGbkOrUtf8(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return SanitizeUtf8(bytes.substr(3));
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return GbkToUtf8(bytes);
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
