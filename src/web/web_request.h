#pragma once
// Arguments and results of the request routines. Bodies are bytes; cookie
// texts are "name=value; name=value" (CookieJar). Every routine returns the
// body bytes and never throws: a failed request gives empty (or partial) bytes;
// an answer over its kind's size limit gives empty bytes, and LastRequestProblem
// (request_limits.h) says why the calling thread's last request failed.

#include <string>

#include "web/cancel_token.h"
#include "web/request_failure.h"
#include "web/request_limits.h"

namespace plexomar {

/// One request of HttpFetch. Fields marked out are written by the call.
struct WebRequest {
  std::string url;
  int method = 0;                // 0 GET, 1 POST, 2 HEAD; anything else counts as GET
  std::string body;              // form body for POST/HEAD
  std::string cookies;           // in; out too when mergeCookies is set
  bool mergeCookies = false;     // bypass the program's cookie store, merge into cookies
  std::string responseCookies;   // out
  std::string extraHeaders;      // in/out: CRLF-separated lines, completed with defaults
  std::string responseHeaders;   // out: raw header block, "Set-Cookie" normalised
  bool noRedirect = false;
  std::string bodyBytes;         // sent instead of body when non-empty
  std::string proxy;             // host:port; empty = the installation's proxy, if any
  const CancelToken* cancel = nullptr;
  RequestKind kind = RequestKind::Page;  // which time and size limits hold
};

/// One request of ComHttpFetch (the scriptable-client entry point).
struct ComRequest {
  std::string url;
  int method = 0;
  std::string body;
  std::string cookies;           // in/out: always merged with the response cookies
  std::string responseCookies;   // out
  std::string extraHeaders;      // in/out
  std::string responseHeaders;   // out
  long status = 0;               // out
  RequestFailure failure = RequestFailure::None;  // out: why no answer came
  bool noRedirect = false;
  std::string bodyBytes;
  std::string proxy;
  int timeoutSeconds = 0;        // -1: library defaults; <= 0: 15 s; else seconds
  std::string proxyUser;
  std::string proxyPassword;
  const CancelToken* cancel = nullptr;
  RequestKind kind = RequestKind::Page;  // which time and size limits hold
};

/// One request of ComHttpGet (the simple client).
struct ComGetRequest {
  std::string url;
  std::string method = "GET";
  std::string body;
  std::string cookies;
  std::string responseCookies;   // out, when wantResponseCookies
  bool wantResponseCookies = false;
  std::string proxy;
  int timeoutSeconds = 0;        // 0: 15 s
  std::string proxyUser;
  std::string proxyPassword;
  std::string referrer;          // default: the url
  const CancelToken* cancel = nullptr;
  RequestKind kind = RequestKind::Page;  // which time and size limits hold
};

/// One request of TimedHttpFetch.
struct TimedRequest {
  std::string url;
  std::string method;            // "" or "GET", "POST"; any other verb is not sent
  std::string body;
  std::string cookies;
  std::string responseCookies;   // out
  std::string proxy;
  int timeLimitSeconds = 90;     // 0 counts as 90
  bool keepMessagesFlowing = false;
  std::string extraHeaders;
  std::string proxyUser;
  std::string proxyPassword;
  std::string responseHeaders;   // out
  std::string finalUrl;          // out: the address the body came from, after redirects
  bool storeCookies = false;     // write the response cookies into the program's store
  const CancelToken* cancel = nullptr;
  RequestKind kind = RequestKind::Page;  // which time and size limits hold
};

}  // namespace plexomar
