#pragma once
// Searches and edits of UTF-8 text that work byte by byte and fold ASCII
// letters only; UTF-8 never puts an ASCII byte inside a multi-byte character,
// so they never cut one. They know no charset, so the encoding edge and the
// text helpers above it both use them.

#include <cstddef>
#include <string>
#include <string_view>

namespace plexomar {

/// Byte offset of needle in text at or after from (0-based), or npos.
std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from = 0,
                     bool ignoreCase = false);
/// Removes ASCII spaces, tabs, CR and LF at both ends.
std::string Trim(std::string_view text);
/// Replaces every occurrence of from by to.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
/// c with A–Z as a–z; every other byte as it is.
inline char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
/// ASCII lower-casing.
std::string AsciiLower(std::string_view text);
/// True when text is not empty and holds only the digits 0–9.
inline bool AllAsciiDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace plexomar
