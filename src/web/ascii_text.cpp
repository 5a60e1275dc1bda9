#include "web/ascii_text.h"

#include <string.h>

#include <algorithm>
#include <array>

namespace plexomar {

namespace {

// Horspool on folded bytes: text is folded as it is read.
std::size_t FindFoldedHorspool(std::string_view text, std::string_view folded, std::size_t from) {
  const std::size_t m = folded.size();
  std::array<std::size_t, 256> shift;
  shift.fill(m);
  for (std::size_t i = 0; i + 1 < m; ++i) {
    const auto c = static_cast<unsigned char>(folded[i]);
    shift[c] = m - 1 - i;
    if (c >= 'a' && c <= 'z') shift[c - 32] = m - 1 - i;
  }
  const char last = folded[m - 1];
  for (std::size_t pos = from; pos + m <= text.size();) {
    const char c = text[pos + m - 1];
    if (FoldAscii(c) == last) {
      std::size_t k = 0;
      while (k + 1 < m && FoldAscii(text[pos + k]) == folded[k]) ++k;
      if (k + 1 == m) return pos;
    }
    pos += shift[static_cast<unsigned char>(c)];
  }
  return std::string_view::npos;
}

}  // namespace

std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from,
                     bool ignoreCase) {
  if (from > text.size()) return std::string_view::npos;
  if (!ignoreCase) return text.find(needle, from);
  const std::size_t m = needle.size();
  if (m == 0) return from;
  if (m > text.size() - from) return std::string_view::npos;
  std::string folded(needle);
  for (char& c : folded) c = FoldAscii(c);
  // Pages and property lists of hundreds of kilobytes are searched for
  // several markers each. A long needle skips ahead by most of its length;
  // a short one is looked for in the text folded a window at a time, with
  // memmem, which outruns any byte-by-byte search.
  constexpr std::size_t kWindow = 8192, kShortest = 16;
  if (m >= kShortest) return FindFoldedHorspool(text, folded, from);
  char window[kWindow + kShortest];
  for (std::size_t pos = from; pos + m <= text.size(); pos += kWindow) {
    const std::size_t length = std::min(kWindow + m - 1, text.size() - pos);
    std::transform(text.data() + pos, text.data() + pos + length, window, FoldAscii);
    if (const void* hit = memmem(window, length, folded.data(), m))
      return pos + static_cast<std::size_t>(static_cast<const char*>(hit) - window);
  }
  return std::string_view::npos;
}

std::string Trim(std::string_view text) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t b = 0, e = text.size();
  while (b < e && isSpace(text[b])) ++b;
  while (e > b && isSpace(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string_view::npos;
       pos = hit + from.size()) {
    out.append(text.substr(pos, hit - pos));
    out.append(to);
  }
  out.append(text.substr(pos));
  return out;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), FoldAscii);
  return out;
}

}  // namespace plexomar
