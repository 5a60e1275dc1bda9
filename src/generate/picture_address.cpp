/*
 * Cuts a picture address back to the original's name by finding the earliest known extension,
 * dropping the suffix after it and then a size word before it. An address that does not fit this
 * pattern is returned unchanged.
 */
#include "generate/picture_address.h"

#include <algorithm>
#include <array>

#include "web/text_utils.h"

namespace plexomar {
namespace {

constexpr std::array<std::string_view, 4> kExtensions = {".jpg", ".jpeg", ".png", ".gif"};

// "summ", "search" or "310x310": a size the host makes of the original.
bool SizeWord(std::string_view word) {
  if (word == "summ" || word == "search") return true;
  const std::size_t x = word.find('x');
  return x != std::string_view::npos && AllAsciiDigits(word.substr(0, x)) && AllAsciiDigits(word.substr(x + 1));
}

}  // namespace

std::string FullSizePictureAddress(std::string_view address) {
  if (address.find_first_of("?#") != std::string_view::npos) return std::string(address);
  // Without "://" the sum wraps round to a small index, which does no harm because the next check
  // returns before hostEnd is used.
  const std::size_t hostEnd = address.find('/', address.find("://") + 3);
  if (address.find("://") == std::string_view::npos || hostEnd == std::string_view::npos)
    return std::string(address);
  // Lowercasing ASCII keeps the length, so positions found here also hold in address, whose own
  // letter case is returned.
  const std::string lower = AsciiLower(address);
  // The first extension ends the original's name when only a suffix of the
  // host's follows it (no further folder).
  std::size_t end = std::string::npos;
  std::string_view extension;
  for (std::string_view candidate : kExtensions) {
    const std::size_t at = lower.find(candidate, hostEnd);
    if (at != std::string::npos && at < end) {
      end = at;
      extension = candidate;
    }
  }
  if (end == std::string::npos) return std::string(address);
  const std::size_t cut = end + extension.size();
  const std::string_view rest = address.substr(cut);
  if (!rest.empty() &&
      ((rest[0] != '_' && rest[0] != '.') || rest.find('/') != std::string_view::npos))
    return std::string(address);
  // For a.310x310.jpg_400x400.jpg the name is a.310x310, which loses its size word and comes back
  // as a.jpg.
  std::string_view name = address.substr(0, end);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > hostEnd && SizeWord(AsciiLower(name.substr(dot + 1))))
    name = name.substr(0, dot);
  return std::string(name) + std::string(address.substr(end, extension.size()));
}

}  // namespace plexomar
