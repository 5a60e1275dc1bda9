#include "web/url_parts.h"

#include "web/text_utils.h"

namespace plexomar {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

UrlParts SplitUrl(std::string_view url) {
  UrlParts parts;
  std::string lower = AsciiLower(url);
  if (lower.empty() || lower.back() != '/') lower += '/';
  parts.secure = StartsWith(lower, "https");

  // Where the host begins, in the lower-cased text and in the original.
  std::size_t hostStart = 0;
  std::ptrdiff_t shift = 0;  // original offset = lower offset - shift
  if (StartsWith(lower, "https://")) {
    hostStart = 8;
  } else if (auto scheme = lower.find("http://"); scheme != std::string::npos) {
    hostStart = scheme + 7;
  } else {
    lower.insert(0, "http://");
    hostStart = 7;
    shift = 7;
  }
  // A query or fragment right after the host also ends it: "a.com?x=1" has
  // the host "a.com", not "a.com?x=1".
  std::size_t hostEnd = lower.find_first_of("/?#", hostStart);
  std::string hostWithPort = lower.substr(hostStart, hostEnd - hostStart);

  std::string portText;
  if (!hostWithPort.empty() && hostWithPort.front() == '[') {  // [v6 address]:port
    auto close = hostWithPort.find(']');
    parts.host =
        hostWithPort.substr(0, close == std::string::npos ? hostWithPort.size() : close + 1);
    if (close != std::string::npos && close + 1 < hostWithPort.size() &&
        hostWithPort[close + 1] == ':')
      portText = hostWithPort.substr(close + 2);
  } else {
    auto colon = hostWithPort.find(':');
    parts.host = hostWithPort.substr(0, colon);
    auto lastColon = hostWithPort.rfind(':');
    if (lastColon != std::string::npos) portText = hostWithPort.substr(lastColon + 1);
  }

  // Leading digits count; none (or 0) means the scheme's default port.
  long port = 0;
  bool tooLarge = false;
  for (char c : portText) {
    if (c < '0' || c > '9') break;
    port = port * 10 + (c - '0');
    if (port > 65535) {
      tooLarge = true;
      break;
    }
  }
  parts.port = port == 0 ? (parts.secure ? 443 : 80) : static_cast<int>(port);

  // The path keeps the original spelling.
  std::size_t originalHostEnd = hostEnd - static_cast<std::size_t>(shift);
  if (originalHostEnd < url.size()) {
    std::string path(url.substr(originalHostEnd));
    if (auto hash = path.find('#'); hash != std::string::npos) path.erase(hash);
    if (path.empty() || path.front() != '/') path.insert(0, "/");
    parts.path = path;
  }
  parts.valid = !parts.host.empty() && parts.host != "[" && !tooLarge;
  return parts;
}

std::string UrlParts::Address() const {
  std::string address = secure ? "https://" : "http://";
  address += host;
  if (port != (secure ? 443 : 80)) address += ":" + std::to_string(port);
  address += ReplaceAll(path, " ", "%20");
  return address;
}

}  // namespace plexomar
