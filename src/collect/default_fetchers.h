#pragma once
// The real requests behind the collector's fetch functions. Kept apart so the
// tests of the recognition and the enumeration can link without a network.

#include <string>

#include "collect/page_loader.h"

namespace plexomar {

/// HttpFetch with the url and every other field at its default.
std::string FetchWithHttp(const std::string& url);
/// ComHttpFetch with the url and every other field at its default.
std::string FetchWithComHttp(const std::string& url);
/// FetchWithHttp / FetchWithComHttp with the answer's Content-Type.
FetchedPage FetchPageWithHttp(const std::string& url);
FetchedPage FetchPageWithComHttp(const std::string& url);
/// HttpFetch following redirects itself, so the final address is known.
FetchedPage FetchFollowingRedirects(const std::string& url);

}  // namespace plexomar
