#pragma once
// One request, described by value, and its outcome, returned by value
// (Fetch in http_client.h). Bodies are bytes; cookie texts are
// "name=value; name=value" (CookieJar). Nothing is written back into the
// request and nothing is left behind on the calling thread: why a request
// brought no answer travels in its outcome.

#include <string>
#include <utility>

#include "web/cancel_token.h"
#include "web/request_failure.h"
#include "web/request_limits.h"

namespace plexomar {

enum class Method { Get, Post, Head, Put, Delete };

/// Whose habits a request keeps: the header lines it adds where the caller's
/// headers name none, its user agent, and how it reads the answer's headers
/// and cookies. The builders of http_client.h set each one's other defaults.
enum class Client {
  Plain,     // no headers, cookies or agent of its own
  Page,      // the page request: Accept, Referer, language and form type; the
             // agent from the caller's User-Agent line; a 5000-character header block
  Scripted,  // the scriptable client: as the page request, every header line
             // set once by name; its answer's header block has no status line
  Simple,    // the simple client: a fixed Accept list and a "Referrer" header
  Timed,     // the timed request: GET or POST only, a long Accept list, an
             // explicit length for a POST body
};

struct Request {
  Client client = Client::Page;
  Method method = Method::Get;
  std::string url;
  std::string headers;                   // CRLF-separated "Name: value" lines of the caller's own
  std::string body;                      // sent with POST; with another method when not empty
  RequestKind kind = RequestKind::Page;  // which time and size limits hold
  std::string cookies;                   // sent as they are, in one Cookie line
  bool useCookieStore = true;            // also send, and record, the program's stored cookies
  bool followRedirects = true;
  long maxRedirects = 20;
  std::string proxy;  // host:port; empty = the installation's proxy, if any
  std::string proxyUser;
  std::string proxyPassword;
  long connectMs = 60000;  // 0 = no limit of its own
  long stallSeconds = 60;  // fail when no byte moves this long; 0 = never
  long totalMs = 0;        // the whole request; 0 = only its kind's limit
  const CancelToken* cancel = nullptr;
  bool keepEventsFlowing = false;  // the host's event pump turns while it waits
};

struct RequestOutcome {
  long status = 0;          // of the last response; 0 when none came
  std::string finalUrl;     // the address the body came from, after redirects
  std::string contentType;  // the last response's Content-Type value
  std::string headers;      // the last response's header block, Set-Cookie spelt so
  std::string cookies;      // the response's cookies; the simple and the timed skip deletions
  std::string body;         // empty, or what came before the connection broke
  RequestFailure failure = RequestFailure::None;
  std::string reason;  // the transfer library's words for a failure

  /// An outcome that is the given bytes and nothing else (a test's answer,
  /// a request never sent).
  static RequestOutcome Of(std::string body, RequestFailure failure = RequestFailure::None) {
    RequestOutcome outcome;
    outcome.body = std::move(body);
    outcome.failure = failure;
    return outcome;
  }
};

}  // namespace plexomar
