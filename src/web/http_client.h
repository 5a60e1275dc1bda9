#pragma once
// Requests over libcurl. Fetch is synchronous on the calling thread,
// reentrant, and cancellable through the request's token; it never throws.
// An empty proxy means the installation's (SetDefaultProxy in
// network_settings.h). TLS certificates are always verified.
//
// The builders below are the clients the program has always spoken as,
// each with its defaults; a caller takes one and changes what it needs.

#include <string>

#include "web/web_request.h"

namespace plexomar {

RequestOutcome Fetch(const Request& request);

/// The page request: header defaults, the program's cookie store.
Request PageRequest(std::string url);
/// The scriptable client: no cookie store, 10 redirects, its time-outs
/// (ScriptedTimeouts of timeoutSeconds).
Request ScriptedRequest(std::string url, int timeoutSeconds = 0);
/// The simple client: no cookie store, 10 redirects, its time-outs
/// (SimpleTimeouts of timeoutSeconds).
Request SimpleRequest(std::string url, int timeoutSeconds = 0);
/// A request bounded by a time limit in seconds (0 or less: 90) for
/// connecting and for the whole; no stall rule of its own; the cookie store.
Request TimedRequest(std::string url, int limitSeconds = 90);
/// A plain GET: no headers, cookies or agent of its own.
Request PlainRequest(std::string url);
/// The builder of that client with its defaults.
Request RequestFor(Client client, std::string url);

}  // namespace plexomar
