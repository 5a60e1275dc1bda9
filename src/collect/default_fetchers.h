#pragma once
// The real requests behind the collector's fetch functions. Kept apart so the
// tests of the recognition and the enumeration can link without a network.

#include <string>

#include "collect/collector.h"
#include "collect/page_loader.h"
#include "web/cancel_token.h"

namespace plexomar {

/// The body of the page request with its defaults.
std::string FetchWithHttp(const std::string& url);
/// The body of the scriptable client's request with its defaults.
std::string FetchWithComHttp(const std::string& url);
/// FetchWithHttp / FetchWithComHttp with the answer's Content-Type and status.
FetchedPage FetchPageWithHttp(const std::string& url);
FetchedPage FetchPageWithComHttp(const std::string& url);
/// The two above as a single add's requests, each ended early once cancel is set.
ItemFetchers CancellableItemFetchers(CancelTokenPtr cancel);
/// The page request following redirects itself, so the final address is known.
FetchedPage FetchFollowingRedirects(const std::string& url);

}  // namespace plexomar
