// ComHttpFetch and ComHttpGet: the two scriptable-client style requests.
// They never use the program's cookie store; cookies travel only as given.
#include <algorithm>
#include <array>
#include <cctype>

#include "web/com_timeouts.h"
#include "web/cookie_jar.h"
#include "web/curl_transfer.h"
#include "web/http_client.h"
#include "web/network_settings.h"
#include "web/request_forms.h"
#include "web/text_utils.h"
#include "web/url_parts.h"

namespace plexomar {
namespace {

// ComHttpFetch sends this only when the header text names no "User-Agent:"; a caller's own agent
// stays.
constexpr std::string_view kIe9Agent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
// The agent the scriptable client announced of its own accord.
constexpr std::string_view kClientAgent =
    "Mozilla/4.0 (compatible; Win32; WinHttp.WinHttpRequest.5)";
constexpr std::string_view kLongAccept =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";
constexpr long kClientRedirects = 10;

// The match is case-sensitive: a caller's "accept:" does not count as "Accept:". HeaderSet still
// folds the two names later, so only one of them is sent.
bool Contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

// Headers set one by one replace an earlier value of the same name, as the
// client's set-header call did.
class HeaderSet {
 public:
  // A replaced value keeps its first position and the first spelling of the name: after
  // Set("Accept", "x"), Set("ACCEPT", "y") leaves one entry, "Accept: y".
  void Set(std::string name, std::string value) {
    for (auto& [existing, old] : entries_) {
      if (AsciiLower(existing) == AsciiLower(name)) {
        old = std::move(value);
        return;
      }
    }
    entries_.emplace_back(std::move(name), std::move(value));
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const auto& [name, value] : entries_) lines.push_back(name + ": " + value);
    return lines;
  }

 private:
  // A vector rather than a map, so the lines go out in the order in which they were first set.
  std::vector<std::pair<std::string, std::string>> entries_;
};

// A verb is a plain token; anything else would rewrite the request line.
bool IsToken(std::string_view verb) {
  // The lambda takes unsigned char because isalnum is undefined for negative values, which bytes
  // above 127 can be as plain char. "GET /x" fails at the space.
  return !verb.empty() && std::all_of(verb.begin(), verb.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_';
  });
}

// Only connectMs and receiveMs reach the spec. The stall limit is in whole seconds and rounds up,
// so 15000 ms gives 15 and a limit of 1 ms would give 1 rather than 0.
void ApplyTimeouts(web_detail::TransferSpec& spec, const ComTimeouts& timeouts) {
  spec.connectTimeoutMs = timeouts.connectMs;
  // Send and receive limits bound each wait for the peer, not the whole
  // transfer: a stall of that long fails the request.
  spec.stallSeconds = (timeouts.receiveMs + 999) / 1000;
}

// Only the first line is dropped: "HTTP/1.1 200 OK\r\nA: b" becomes "A: b". A status line with no
// CRLF after it leaves nothing.
std::string WithoutStatusLine(const std::string& headers) {
  if (headers.rfind("HTTP/", 0) != 0) return headers;
  auto end = headers.find("\r\n");
  return end == std::string::npos ? std::string() : headers.substr(end + 2);
}

}  // namespace

// With -1 ApplyTimeouts ends up with 60 s to connect and a 30 s stall limit; 20 gives 20000 ms for
// all four. The cast comes before the multiplication so that it is done in long, not int.
ComTimeouts ComFetchTimeouts(int seconds) {
  if (seconds == -1) return {0, 60000, 30000, 30000, false};
  long ms = seconds <= 0 ? 15000 : static_cast<long>(seconds) * 1000;
  return {ms, ms, ms, ms, true};
}

// Unlike ComFetchTimeouts, -1 has no meaning of its own here and gives 15000 ms like 0.
ComTimeouts ComGetTimeouts(int seconds) {
  long ms = seconds <= 0 ? 15000 : static_cast<long>(seconds) * 1000;
  return {ms, ms, ms, ms, true};
}

// The request is both input and output: its headers are completed in place, and status, failure,
// response headers and cookies are written back after the transfer. An empty result can therefore
// be an empty body as well as a failure.
std::string ComHttpFetch(ComRequest& request) {
  static constexpr std::array<const char*, 3> kVerbs = {"GET", "POST", "HEAD"};
  // Clamping to 0 makes an unknown method a GET and keeps the index inside kVerbs.
  int method = request.method >= 0 && request.method <= 2 ? request.method : 0;
  UrlParts parts = SplitUrl(request.url);
  if (!parts.valid) return {};

  web_detail::TransferSpec spec;
  spec.url = parts.Address();
  spec.method = kVerbs[static_cast<std::size_t>(method)];
  ApplyTimeouts(spec, ComFetchTimeouts(request.timeoutSeconds));
  spec.proxy = request.proxy.empty() ? DefaultProxy() : request.proxy;
  spec.proxyUser = request.proxyUser;
  spec.proxyPassword = request.proxyPassword;
  spec.followRedirects = !request.noRedirect;
  spec.maxRedirects = kClientRedirects;

  // A reference, so the defaults added below remain in the caller's request after the call. From
  // here on the text is never empty, which is why each later default can start with CRLF.
  std::string& text = request.extraHeaders;
  if (text.empty())
    text = "Accept: */*";
  else if (!Contains(text, "Accept:"))
    text += "\r\nAccept: */*";
  if (!Contains(text, "Referer:")) text += "\r\nReferer: " + request.url;
  if (!Contains(text, "Accept-Language:")) text += "\r\nAccept-Language: zh-cn";
  if (!Contains(text, "User-Agent:")) text += "\r\nUser-Agent: " + std::string(kIe9Agent);
  if (!Contains(text, "Content-Type:"))
    text += "\r\nContent-Type: application/x-www-form-urlencoded";

  // Cookies go in first, so a Cookie line in the header text replaces them instead of adding a
  // second header.
  HeaderSet headers;
  if (!request.cookies.empty()) headers.Set("Cookie", request.cookies);
  for (const auto& line : web_detail::HeaderLinesOf(text)) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = Trim(std::string_view(line).substr(0, colon));
    if (name.empty()) continue;
    headers.Set(name, Trim(std::string_view(line).substr(colon + 1)));
  }
  spec.headers = headers.Lines();
  // bodyBytes wins when both are filled. An empty body is not sent, whatever the verb.
  spec.body = request.bodyBytes.empty() ? request.body : request.bodyBytes;
  spec.sendBody = !spec.body.empty();
  // Decoding is turned off when the header text names an encoding itself, in any case of letters.
  spec.decodeContent = FindText(text, "Accept-Encoding:", 0, true) == std::string::npos;
  spec.cancel = request.cancel;
  spec.kind = request.kind;

  auto result = web_detail::Transfer(spec);
  // Returning here leaves the status, headers and cookies of the request as they were; a transfer
  // that started and then failed still records its failure and status.
  if (!result.started || result.cancelled) return {};
  request.failure = result.failure;
  request.status = result.status;
  // Spelling is normalised before the cookies are read, because ResponseCookies looks for exactly
  // "Set-Cookie".
  request.responseHeaders = NormaliseSetCookie(WithoutStatusLine(result.headers));
  request.responseCookies = ResponseCookies(request.responseHeaders);
  // The jar takes in the new cookies, so a further call with the same request sends them back.
  MergeCookies(request.cookies, request.responseCookies);
  // The move is written out because a member of a local is not moved implicitly on return.
  return std::move(result.body);
}

namespace web_detail {

// Builds the transfer without running it; nullopt means a bad address or verb, and nothing has
// been sent.
std::optional<TransferSpec> ComHttpGetTransfer(ComGetRequest& request) {
  std::string method = request.method.empty() ? "GET" : request.method;
  UrlParts parts = SplitUrl(request.url);
  if (!parts.valid || !IsToken(method)) return std::nullopt;

  web_detail::TransferSpec spec;
  spec.url = parts.Address();
  spec.method = method;
  spec.userAgent = kClientAgent;
  spec.proxy = request.proxy.empty() ? DefaultProxy() : request.proxy;
  spec.proxyUser = request.proxyUser;
  spec.proxyPassword = request.proxyPassword;
  spec.maxRedirects = kClientRedirects;
  ApplyTimeouts(spec, ComGetTimeouts(request.timeoutSeconds));
  HeaderSet headers;
  headers.Set("Referrer", request.referrer.empty() ? request.url : request.referrer);
  headers.Set("Accept", std::string(kLongAccept));
  headers.Set("Accept-Language", "zh-cn");
  headers.Set("Content-Type", "application/x-www-form-urlencoded");
  if (!request.cookies.empty()) headers.Set("Cookie", request.cookies);
  spec.headers = headers.Lines();
  spec.body = request.body;
  spec.sendBody = !request.body.empty();
  spec.cancel = request.cancel;
  spec.kind = request.kind;
  return spec;
}

// Takes the result by non-const reference because the body is moved out of it; use it once per
// result.
std::string ComHttpGetAnswer(ComGetRequest& request, TransferResult& result) {
  if (!result.started) {
    // The only way this client cannot start is a client library that cannot
    // be set up; the host decides how the user hears of it.
    ShowUserMessage("系统不支持本操作");
    return {};
  }
  if (result.cancelled) return {};
  // responseCookies is written only if the caller asked and the answer set a cookie; otherwise its
  // earlier value stays.
  if (request.wantResponseCookies) {
    std::string headerText = NormaliseSetCookie(result.headers);
    if (Contains(headerText, "Set-Cookie"))
      request.responseCookies = ResponseCookiesSkippingEmpty(headerText);
  }
  return std::move(result.body);
}

}  // namespace web_detail

// Runs the steps in order: build the spec, transfer, then read the answer. A refused spec gives an
// empty string with no message to the user.
std::string ComHttpGet(ComGetRequest& request) {
  auto spec = web_detail::ComHttpGetTransfer(request);
  if (!spec) return {};
  auto result = web_detail::Transfer(*spec);
  return web_detail::ComHttpGetAnswer(request, result);
}

}  // namespace plexomar
