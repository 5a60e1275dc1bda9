// TimedHttpFetch: a request bounded by a time limit. The limit is curl's own
// total time-out plus the caller's token; no helper thread is started or
// killed. With keepMessagesFlowing the host's event pump turns while it waits.
#include "web/cookie_jar.h"
#include "web/curl_transfer.h"
#include "web/http_client.h"
#include "web/network_settings.h"
#include "web/request_forms.h"
#include "web/text_utils.h"
#include "web/url_parts.h"

namespace plexomar {
namespace {

constexpr std::string_view kAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr std::string_view kLongAccept =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";
constexpr int kDefaultLimitSeconds = 90;

bool Has(std::string_view headers, std::string_view name) {
  return FindText(headers, name, 0, true) != std::string_view::npos;
}

}  // namespace

namespace web_detail {

std::optional<TransferSpec> TimedHttpFetchTransfer(TimedRequest& request) {
  const std::string& verb = request.method;
  if (!verb.empty() && verb != "GET" && verb != "POST") return std::nullopt;
  const bool post = verb == "POST";
  UrlParts parts = SplitUrl(request.url);
  if (!parts.valid) return std::nullopt;
  const int limit = request.timeLimitSeconds > 0 ? request.timeLimitSeconds : kDefaultLimitSeconds;

  std::string headers = request.extraHeaders;
  // The defaults are appended as whole lines; a last line without its CRLF
  // would swallow the first of them.
  if (!headers.empty() && headers.back() != '\n') headers += "\r\n";
  if (!Has(headers, "Accept:")) headers += "Accept: " + std::string(kLongAccept) + "\r\n";
  if (!Has(headers, "Referer:")) headers += "Referer: " + request.url + "\r\n";
  if (!Has(headers, "Accept-Language:")) headers += "Accept-Language: zh-cn\r\n";
  if (post && !request.body.empty()) {
    if (!Has(headers, "Content-Type:"))
      headers += "Content-Type: application/x-www-form-urlencoded\r\n";
    headers += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
  } else if (post && !Has(headers, "Content-Type:")) {
    headers += "Content-Type:\r\n";  // keeps curl from adding its form type
  }

  TransferSpec spec;
  spec.url = parts.Address();
  spec.method = post ? "POST" : "GET";
  spec.body = request.body;
  spec.sendBody = post;
  spec.headers = HeaderLinesOf(headers);
  spec.userAgent = kAgent;
  spec.cookieHeader = request.cookies;
  spec.useStore = request.cookies.empty() || request.storeCookies;
  spec.proxy = ReplaceAll(request.proxy.empty() ? DefaultProxy() : request.proxy, " ", "");
  spec.proxyUser = request.proxyUser;
  spec.proxyPassword = request.proxyPassword;
  spec.connectTimeoutMs = static_cast<long>(limit) * 1000;
  spec.stallSeconds = 0;
  spec.totalTimeoutMs = static_cast<long>(limit) * 1000;
  spec.decodeContent = !Has(headers, "Accept-Encoding:");
  spec.cancel = request.cancel;
  spec.kind = request.kind;
  if (request.keepMessagesFlowing) spec.pump = CurrentEventPump();
  return spec;
}

std::string TimedHttpFetchAnswer(TimedRequest& request, TransferResult& result) {
  if (!result.started || result.cancelled || result.timedOut) return {};
  request.responseHeaders = result.headers;
  request.finalUrl = result.effectiveUrl;
  request.responseCookies = ResponseCookiesSkippingEmpty(NormaliseSetCookie(result.headers));
  return std::move(result.body);
}

}  // namespace web_detail

std::string TimedHttpFetch(TimedRequest& request) {
  auto spec = web_detail::TimedHttpFetchTransfer(request);
  if (!spec) return {};
  auto result = web_detail::Transfer(*spec);
  return web_detail::TimedHttpFetchAnswer(request, result);
}

}  // namespace plexomar
