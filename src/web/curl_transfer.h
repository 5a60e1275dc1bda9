#pragma once
// The one place that drives libcurl for the request routines: a transfer
// described by value, run on the calling thread on an easy handle that the
// thread keeps for the next request (with its connections), cancellable
// through a token and able to turn the host's event loop while it waits.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "web/cancel_token.h"
#include "web/request_failure.h"
#include "web/request_limits.h"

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
  bool offerHttp2 = false;    // HTTP/2 where the server offers it (TLS), else HTTP/1.1
  const CancelToken* cancel = nullptr;
  std::function<void()> pump;  // run every few milliseconds while waiting
  RequestKind kind = RequestKind::Page;  // which time and size limits hold
};

struct TransferResult {
  bool started = false;    // a curl handle was available
  bool completed = false;  // curl finished without error
  bool cancelled = false;
  bool timedOut = false;  // the total time or the lowest speed gave up
  bool tooLarge = false;  // the answer outgrew its kind's limit; body is empty
  std::string body;
  std::string headers;  // raw header block of the last response, CRLF lines
  long status = 0;
  RequestFailure failure = RequestFailure::None;  // why no answer came
  std::string reason;                             // curl's words for the failure
  std::string effectiveUrl;  // the address the last response came from (after redirects)
};

TransferResult Transfer(const TransferSpec& spec);

/// One transfer's easy handle, set up from a spec by the rules every request
/// follows, with the buffers it writes into. Transfer drives one on the
/// calling thread; the picture fetcher drives several side by side on a
/// multi handle of its own. After Finish the same object serves another
/// transfer (Reuse): a new handle with its buffers costs more than the
/// request of many a small picture.
class EasyTransfer {
 public:
  explicit EasyTransfer(const TransferSpec& spec);
  ~EasyTransfer();
  EasyTransfer(const EasyTransfer&) = delete;
  EasyTransfer& operator=(const EasyTransfer&) = delete;

  /// The CURL* easy handle; null when curl could not make one.
  void* Handle() const;
  /// The result after curl reported the transfer done with code (a
  /// CURLcode), or after it was given up (done false). Call once, with the
  /// handle already out of its multi handle.
  TransferResult Finish(bool done, int code, bool cancelled);
  /// After Finish: the handle set up for the next transfer. A handle keeps
  /// its cookies over a reset, so one that used the program's cookies
  /// differently gives way to a new handle; a spec that differs from the
  /// last only in its address and header lines keeps the rest of the setup.
  void Reuse(const TransferSpec& spec);
  bool UsesStore() const;

 private:
  struct State;
  void SetUp(bool reset);
  void SetHeaders();
  void SetLimits();
  std::unique_ptr<State> state_;
};

/// Splits a CRLF (or LF) header text into its non-empty lines.
std::vector<std::string> HeaderLinesOf(std::string_view text);

}  // namespace plexomar::web_detail
