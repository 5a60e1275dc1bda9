#include "generate/description_text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pages/description_answer.h"
#include "web/text_utils.h"

namespace plexomar {
namespace {

// The marketplace answers a missing picture with this transparent 1x1 GIF.
constexpr unsigned char kPlaceholderGif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x91, 0x00, 0x00,
    0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21,
    0xF9, 0x04, 0x01, 0x00, 0x00, 0x02, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x54, 0x01, 0x00, 0x3B};
static_assert(sizeof(kPlaceholderGif) == 49);

}  // namespace

std::string DescriptionFromOfferDetails(std::string_view descriptionPage) {
  return OfferDetailsContent(descriptionPage);
}

std::string DescriptionFromDescScript(std::string_view descriptionPage) {
  return ReplaceAll(TextBetween(descriptionPage, "var desc='", "';"), "=\"//", "=\"http://");
}

std::string DescriptionFromPlainHtml(std::string_view descriptionPage) {
  // Only a body that is markup: an error text or a script of another kind is no description.
  const std::size_t first = descriptionPage.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || descriptionPage[first] != '<') return {};
  return std::string(descriptionPage.substr(first));
}

bool IsBadImageBody(std::string_view bytes) {
  if (bytes.empty()) return true;
  if (bytes.size() == sizeof(kPlaceholderGif) &&
      std::memcmp(bytes.data(), kPlaceholderGif, sizeof(kPlaceholderGif)) == 0)
    return true;
  // Image files hold a zero byte early, so only error pages are read far.
  const std::string_view head = bytes.substr(0, bytes.find('\0'));
  return head.find("404") != std::string_view::npos;
}

std::string ImageRequestAddress(std::string_view found) { return ReplaceAll(found, "amp;", ""); }

std::string ReplaceIgnoringCase(std::string_view text, std::string_view from,
                                std::string_view to) {
  const std::size_t n = from.size();
  if (n == 0 || n > text.size()) return std::string(text);
  // Descriptions run to megabytes and one is rewritten once per image: a
  // skipping search (Horspool, ASCII folded) keeps that far below the cost of
  // a download.
  std::array<std::size_t, 256> skip;
  skip.fill(n);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const char c = FoldAscii(from[i]);
    skip[static_cast<unsigned char>(c)] = n - 1 - i;
    if (c >= 'a' && c <= 'z') skip[static_cast<unsigned char>(c - 32)] = n - 1 - i;
  }
  auto matchesAt = [&](std::size_t pos) {
    for (std::size_t k = n; k-- > 0;)
      if (FoldAscii(text[pos + k]) != FoldAscii(from[k])) return false;
    return true;
  };

  std::string out;
  std::size_t copied = 0;
  std::size_t pos = 0;
  while (pos + n <= text.size()) {
    if (matchesAt(pos)) {
      if (out.empty()) out.reserve(text.size());
      out.append(text.substr(copied, pos - copied));
      out.append(to);
      pos += n;
      copied = pos;
    } else {
      pos += skip[static_cast<unsigned char>(text[pos + n - 1])];
    }
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

std::string FileUrl(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  if (ec) absolute = file;
  std::string path = absolute.generic_string();
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');  // C:/x -> /C:/x

  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  url.reserve(url.size() + path.size());
  for (char c : path) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes of non-ASCII characters stay as they are (as a browser's address
    // bar shows them); only what ends or breaks an address is escaped.
    const bool escape = b <= 0x20 || b == 0x7F || std::strchr("\"#%<>?\\^`{|}", c) != nullptr;
    if (escape) {
      url.push_back('%');
      url.push_back(kHex[b >> 4]);
      url.push_back(kHex[b & 0x0F]);
    } else {
      url.push_back(c);
    }
  }
  return url;
}

}  // namespace plexomar
