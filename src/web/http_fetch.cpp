// HttpFetch and PlainGet: the page request and the bare GET.
#include <array>

#include "web/cookie_jar.h"
#include "web/curl_transfer.h"
#include "web/http_client.h"
#include "web/network_settings.h"
#include "web/request_forms.h"
#include "web/text_utils.h"
#include "web/url_parts.h"

namespace plexomar {
namespace {

constexpr std::string_view kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
constexpr std::size_t kHeaderBlockLimit = 5000;

bool Contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

std::string UserAgentOf(std::string_view extraHeaders) {
  if (!Contains(extraHeaders, "User-Agent:")) return std::string(kDefaultAgent);
  std::string agent = Trim(TextBetween(extraHeaders, "User-Agent:", "\r\n"));
  if (agent.empty()) {
    auto colon = extraHeaders.find(':');
    agent = Trim(extraHeaders.substr(colon + 1));
  }
  // The agent goes into a header line of its own.
  return agent.substr(0, agent.find_first_of("\r\n"));
}

// Header completion, each default only when its name is missing.
void CompleteHeaders(std::string& headers, const std::string& url, const std::string& cookies) {
  if (headers.empty())
    headers = "Accept: */*";
  else if (!Contains(headers, "Accept:"))
    headers += "\r\nAccept: */*";
  if (!Contains(headers, "Referer:")) headers += "\r\nReferer: " + url;
  if (!Contains(headers, "Accept-Language:")) headers += "\r\nAccept-Language: zh-cn";
  if (!Contains(headers, "Content-Type:"))
    headers += "\r\nContent-Type: application/x-www-form-urlencoded";
  if (!cookies.empty()) headers += "\r\nCookie: " + cookies;
}

}  // namespace

namespace web_detail {

std::optional<TransferSpec> HttpFetchTransfer(WebRequest& request) {
  static constexpr std::array<const char*, 3> kVerbs = {"GET", "POST", "HEAD"};
  int method = request.method >= 0 && request.method <= 2 ? request.method : 0;
  UrlParts parts = SplitUrl(request.url);
  if (!parts.valid) return std::nullopt;

  TransferSpec spec;
  spec.url = parts.Address();
  spec.method = kVerbs[static_cast<std::size_t>(method)];
  spec.userAgent = UserAgentOf(request.extraHeaders);
  CompleteHeaders(request.extraHeaders, request.url, request.cookies);
  // Cookie lines travel as one Cookie header together with the store's
  // cookies for the address, as the platform's client coalesced them.
  for (auto& line : HeaderLinesOf(request.extraHeaders)) {
    if (line.find(':') == std::string::npos) continue;
    // A bare "User-Agent:" would make curl send no agent at all; the agent
    // worked out above goes in its place.
    if (line.rfind("User-Agent:", 0) == 0 && Trim(std::string_view(line).substr(11)).empty())
      continue;
    if (line.rfind("Cookie:", 0) == 0) {
      std::string value = Trim(std::string_view(line).substr(7));
      if (value.empty()) continue;
      if (!spec.cookieHeader.empty()) spec.cookieHeader += "; ";
      spec.cookieHeader += value;
    } else {
      spec.headers.push_back(std::move(line));
    }
  }
  if (method != 0) {
    spec.body = request.bodyBytes.empty() ? request.body : request.bodyBytes;
    spec.sendBody = method == 1 || !spec.body.empty();
  }
  spec.useStore = !request.mergeCookies;
  spec.followRedirects = !request.noRedirect;
  spec.proxy = request.proxy.empty() ? DefaultProxy() : request.proxy;
  spec.decodeContent =
      FindText(request.extraHeaders, "Accept-Encoding:", 0, true) == std::string::npos;
  spec.cancel = request.cancel;
  spec.kind = request.kind;
  return spec;
}

std::string HttpFetchAnswer(WebRequest& request, TransferResult& result) {
  if (!result.started || result.cancelled) return {};
  std::string headers = result.headers.substr(0, kHeaderBlockLimit);
  request.responseHeaders = NormaliseSetCookie(headers);
  request.responseCookies = ResponseCookies(request.responseHeaders);
  if (request.mergeCookies) MergeCookies(request.cookies, request.responseCookies);
  return std::move(result.body);
}

std::optional<TransferSpec> PlainGetTransfer(const std::string& url, const CancelToken* cancel,
                                             RequestKind kind) {
  UrlParts parts = SplitUrl(url);
  if (!parts.valid) return std::nullopt;
  TransferSpec spec;
  spec.url = parts.Address();
  spec.proxy = DefaultProxy();
  spec.cancel = cancel;
  spec.kind = kind;
  return spec;
}

std::string PlainGetAnswer(TransferResult& result) {
  if (!result.started || result.cancelled) return {};
  return std::move(result.body);
}

}  // namespace web_detail

std::string HttpFetch(WebRequest& request) {
  auto spec = web_detail::HttpFetchTransfer(request);
  if (!spec) return {};
  auto result = web_detail::Transfer(*spec);
  return web_detail::HttpFetchAnswer(request, result);
}

std::string PlainGet(const std::string& url, const CancelToken* cancel, RequestKind kind) {
  auto spec = web_detail::PlainGetTransfer(url, cancel, kind);
  if (!spec) return {};
  auto result = web_detail::Transfer(*spec);
  return web_detail::PlainGetAnswer(result);
}

}  // namespace plexomar
