#pragma once
// Cookies as the request routines pass them around: the CookieJar text
// "name=value; name=value". Names compare exactly, after spaces are removed;
// a pair ending in "=deleted" is a deletion marker.

#include <string>
#include <string_view>

namespace plexomar {

/// Fresh values win over the jar's; deletion markers and repeats drop out.
/// The jar is updated in place with the result, which is also returned.
std::string MergeCookies(std::string& jar, std::string_view fresh);

/// The program's cookie store's cookies for "http://" + host (HTTP-only values
/// win); with a non-empty name only that cookie as name=value, or "".
std::string BrowserCookies(std::string_view host, std::string_view name = {});

/// Every "Set-Cookie" of a header block, spelled in any case, rewritten as "Set-Cookie".
std::string NormaliseSetCookie(std::string_view headers);

/// The page request's rule: name=value of each Set-Cookie line, joined with "; ".
std::string ResponseCookies(std::string_view headers);

/// The simple clients' rule: as ResponseCookies, but cookies with an empty
/// value (deletions) are skipped.
std::string ResponseCookiesSkippingEmpty(std::string_view headers);

}  // namespace plexomar
