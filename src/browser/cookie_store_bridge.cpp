// Kept apart from the conversions so that a user of the conversions alone
// (the window's browser module, which is handed the window's store) does not
// bring in a cookie store of its own.
#include "browser/browser_profile.h"
#include "browser/cookie_bridge.h"

namespace plexomar::browser {

void ConnectBrowserToCookieStore() {
  BrowserCookieBridge bridge;
  bridge.load = [] {
    std::vector<QNetworkCookie> cookies;
    for (const auto& c : CookieStore::Instance().AllCookies())
      cookies.push_back(ToNetworkCookie(c));
    return cookies;
  };
  bridge.store = [](const QNetworkCookie& cookie, bool added) {
    StoredCookie c = FromNetworkCookie(cookie);
    if (c.domain.empty() || c.name.empty()) return;
    // A cookie the browser dropped is stored as expired, which the store discards.
    if (!added) c.expires = 1;
    CookieStore::Instance().SetCookie(c);
  };
  SetBrowserCookieBridge(std::move(bridge));
}

}  // namespace plexomar::browser
