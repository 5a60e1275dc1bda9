// Fetch, the clients' builders, and the two halves around the transfer.
#include <utility>

#include "web/client_timeouts.h"
#include "web/cookie_jar.h"
#include "web/curl_transfer.h"
#include "web/encoding.h"
#include "web/http_client.h"
#include "web/network_settings.h"
#include "web/request_forms.h"
#include "web/text_utils.h"
#include "web/url_parts.h"

namespace plexomar {
namespace {

constexpr std::size_t kPageHeaderLimit = 5000;
constexpr long kClientRedirects = 10;
constexpr int kTimedDefaultSeconds = 90;

const char* VerbOf(Method method) {
  switch (method) {
    case Method::Post:
      return "POST";
    case Method::Head:
      return "HEAD";
    case Method::Put:
      return "PUT";
    case Method::Delete:
      return "DELETE";
    case Method::Get:
      break;
  }
  return "GET";
}

// The timed request never spoke another verb.
bool Speaks(Client client, Method method) {
  return client != Client::Timed || method == Method::Get || method == Method::Post;
}

// Send and receive limits bound each wait for the peer, not the whole
// transfer: a stall of that long fails the request.
void ApplyTimeouts(Request& request, const ClientTimeouts& timeouts) {
  request.connectMs = timeouts.connectMs;
  request.stallSeconds = (timeouts.receiveMs + 999) / 1000;
}

// The scriptable and the simple client: neither ever used the program's
// cookies, and both gave up after 10 redirects.
Request ClientRequest(Client client, std::string url, const ClientTimeouts& timeouts) {
  Request request;
  request.client = client;
  request.url = std::move(url);
  request.useCookieStore = false;
  request.maxRedirects = kClientRedirects;
  ApplyTimeouts(request, timeouts);
  return request;
}

std::string WithoutStatusLine(const std::string& headers) {
  if (headers.rfind("HTTP/", 0) != 0) return headers;
  auto end = headers.find("\r\n");
  return end == std::string::npos ? std::string() : headers.substr(end + 2);
}

std::string HeaderBlockOf(Client client, const std::string& raw) {
  if (client == Client::Page) return NormaliseSetCookie(raw.substr(0, kPageHeaderLimit));
  if (client == Client::Scripted) return NormaliseSetCookie(WithoutStatusLine(raw));
  return NormaliseSetCookie(raw);
}

// The simple clients never passed on a deletion.
std::string CookiesOf(Client client, const std::string& headers) {
  if (client == Client::Simple || client == Client::Timed)
    return ResponseCookiesSkippingEmpty(headers);
  return ResponseCookies(headers);
}

}  // namespace

namespace web_detail {

std::optional<TransferSpec> TransferOf(const Request& request) {
  UrlParts parts = SplitUrl(request.url);
  if (!parts.valid || !Speaks(request.client, request.method)) return std::nullopt;
  TransferSpec spec;
  spec.url = parts.Address();
  spec.method = VerbOf(request.method);
  spec.body = request.body;
  spec.sendBody = request.method == Method::Post || !request.body.empty();
  AddClientHeaders(request, spec);
  spec.useStore = request.useCookieStore;
  spec.followRedirects = request.followRedirects;
  spec.maxRedirects = request.maxRedirects;
  spec.proxy = ReplaceAll(request.proxy.empty() ? DefaultProxy() : request.proxy, " ", "");
  spec.proxyUser = request.proxyUser;
  spec.proxyPassword = request.proxyPassword;
  spec.connectTimeoutMs = request.connectMs;
  spec.stallSeconds = request.stallSeconds;
  spec.totalTimeoutMs = request.totalMs;
  // A caller that names its encodings reads the bytes as they come.
  spec.decodeContent = FindText(request.headers, "Accept-Encoding:", 0, true) == std::string::npos;
  spec.cancel = request.cancel;
  spec.kind = request.kind;
  if (request.keepEventsFlowing) spec.pump = CurrentEventPump();
  return spec;
}

RequestOutcome NotSent() {
  RequestOutcome outcome = RequestOutcome::Of({}, RequestFailure::Other);
  outcome.reason = "not sent";
  return outcome;
}

RequestOutcome OutcomeOf(const Request& request, TransferResult& result) {
  if (!result.started && request.client == Client::Simple) {
    // The only way this client cannot start is a client library that cannot
    // be set up; the host decides how the user hears of it.
    ShowUserMessage("系统不支持本操作");
  }
  RequestOutcome outcome = RequestOutcome::Of({}, result.failure);
  outcome.reason = std::move(result.reason);
  // A request given up or cancelled has no answer: what came before is none.
  if (!result.started || result.cancelled || GivenUpOnLimit(result.failure)) return outcome;
  outcome.status = result.status;
  outcome.finalUrl = std::move(result.effectiveUrl);
  outcome.headers = HeaderBlockOf(request.client, result.headers);
  outcome.contentType = ResponseContentType(outcome.headers);
  outcome.cookies = CookiesOf(request.client, outcome.headers);
  outcome.body = std::move(result.body);
  return outcome;
}

}  // namespace web_detail

RequestOutcome Fetch(const Request& request) {
  auto spec = web_detail::TransferOf(request);
  if (!spec) return web_detail::NotSent();
  auto result = web_detail::Transfer(*spec);
  return web_detail::OutcomeOf(request, result);
}

ClientTimeouts ScriptedTimeouts(int seconds) {
  if (seconds == -1) return {0, 60000, 30000, 30000, false};
  long ms = seconds <= 0 ? 15000 : static_cast<long>(seconds) * 1000;
  return {ms, ms, ms, ms, true};
}

ClientTimeouts SimpleTimeouts(int seconds) {
  long ms = seconds <= 0 ? 15000 : static_cast<long>(seconds) * 1000;
  return {ms, ms, ms, ms, true};
}

Request PageRequest(std::string url) {
  Request request;
  request.url = std::move(url);
  return request;
}

Request ScriptedRequest(std::string url, int timeoutSeconds) {
  return ClientRequest(Client::Scripted, std::move(url), ScriptedTimeouts(timeoutSeconds));
}

Request SimpleRequest(std::string url, int timeoutSeconds) {
  return ClientRequest(Client::Simple, std::move(url), SimpleTimeouts(timeoutSeconds));
}

Request TimedRequest(std::string url, int limitSeconds) {
  Request request;
  request.client = Client::Timed;
  request.url = std::move(url);
  const long ms = static_cast<long>(limitSeconds > 0 ? limitSeconds : kTimedDefaultSeconds) * 1000;
  request.connectMs = ms;
  request.stallSeconds = 0;
  request.totalMs = ms;
  return request;
}

Request PlainRequest(std::string url) {
  Request request;
  request.client = Client::Plain;
  request.url = std::move(url);
  request.useCookieStore = false;
  return request;
}

Request RequestFor(Client client, std::string url) {
  switch (client) {
    case Client::Page:
      return PageRequest(std::move(url));
    case Client::Scripted:
      return ScriptedRequest(std::move(url));
    case Client::Simple:
      return SimpleRequest(std::move(url));
    case Client::Timed:
      return TimedRequest(std::move(url));
    case Client::Plain:
      break;
  }
  return PlainRequest(std::move(url));
}

}  // namespace plexomar
