#pragma once
// The request routines over libcurl. All are synchronous on the calling
// thread, reentrant, and cancellable through the request's token: a cancelled
// request returns empty bytes and leaves the out-fields as they were. An
// empty proxy means the installation's (SetDefaultProxy in
// network_settings.h). TLS certificates are always verified. The program's
// cookie store (cookie_store.h) sends and records cookies for HttpFetch unless
// it merges cookies itself, and for TimedHttpFetch unless it carries cookies
// of its own without storeCookies; the other routines never touch it.

#include <string>

#include "web/web_request.h"

namespace plexomar {

/// The page request: header defaults, cookies, redirects, proxy.
std::string HttpFetch(WebRequest& request);
/// The scriptable-client request: time-outs, status, header lines set one by one.
std::string ComHttpFetch(ComRequest& request);
/// The simple client: fixed Accept list, the "Referrer" header.
std::string ComHttpGet(ComGetRequest& request);
/// A request bounded by a time limit; with keepMessagesFlowing the host's
/// event pump runs while it waits.
std::string TimedHttpFetch(TimedRequest& request);
/// A plain GET: body bytes or empty bytes, no cookies or headers of our own.
std::string PlainGet(const std::string& url, const CancelToken* cancel = nullptr,
                     RequestKind kind = RequestKind::Page);

}  // namespace plexomar
