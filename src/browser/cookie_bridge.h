#pragma once
// Ties the sign-in browser's cookies to the program's cookie store: every
// cookie the browser sets goes into the store (so requests carry the sign-in),
// and the store's cookies are loaded into the browser whenever it opens.

#include <QNetworkCookie>

#include "web/cookie_store.h"

namespace plexomar::browser {

QNetworkCookie ToNetworkCookie(const StoredCookie& cookie);
StoredCookie FromNetworkCookie(const QNetworkCookie& cookie);

/// Sets the browser cookie bridge to CookieStore::Instance().
void ConnectBrowserToCookieStore();

}  // namespace plexomar::browser

namespace plexomar::ui {
using browser::ConnectBrowserToCookieStore;
using browser::FromNetworkCookie;
using browser::ToNetworkCookie;
}  // namespace plexomar::ui
