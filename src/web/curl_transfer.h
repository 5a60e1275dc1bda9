#pragma once
// The one place that drives libcurl for the request routines: a transfer
// described by value, run on the calling thread on an easy handle that the
// thread keeps for the next request (with its connections), cancellable
// through a token and able to turn the host's event loop while it waits.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "web/cancel_token.h"

namespace plexomar::web_detail {

struct TransferSpec {
  std::string url;             // as curl takes it
  std::string method = "GET";  // GET, POST, HEAD or another verb
  bool sendBody = false;
  std::string_view body;
  std::vector<std::string> headers;  // "Name: value" lines without CR/LF
  std::string userAgent;             // "" = none
  std::string cookieHeader;          // joined with the store's cookies into one Cookie line
  bool useStore = false;             // send and record the program's stored cookies
  bool followRedirects = true;
  long maxRedirects = 20;
  std::string proxy;  // "" = direct (environment proxies are ignored)
  std::string proxyUser;
  std::string proxyPassword;
  long connectTimeoutMs = 60000;
  long stallSeconds = 60;     // fail when no byte moves this long; 0 = never
  long totalTimeoutMs = 0;    // 0 = no limit
  bool decodeContent = true;  // offer gzip and hand back decoded bytes
  const CancelToken* cancel = nullptr;
  std::function<void()> pump;  // run every few milliseconds while waiting
};

struct TransferResult {
  bool started = false;    // a curl handle was available
  bool completed = false;  // curl finished without error
  bool cancelled = false;
  bool timedOut = false;
  std::string body;
  std::string headers;  // raw header block of the last response, CRLF lines
  long status = 0;
  std::string effectiveUrl;  // the address the last response came from (after redirects)
};

TransferResult Transfer(const TransferSpec& spec);

/// Splits a CRLF (or LF) header text into its non-empty lines.
std::vector<std::string> HeaderLinesOf(std::string_view text);

/// curl_global_init, once.
void EnsureCurl();

}  // namespace plexomar::web_detail
