#include "browser/browser_profile.h"

#include <QCoreApplication>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace plexomar::browser {
namespace {

BrowserCookieBridge& Bridge() {
  static BrowserCookieBridge bridge;
  return bridge;
}

QUrl OriginOf(const QNetworkCookie& cookie) {
  QString host = cookie.domain();
  if (host.startsWith('.')) host.remove(0, 1);
  QUrl url;
  url.setScheme(cookie.isSecure() ? QStringLiteral("https") : QStringLiteral("http"));
  url.setHost(host);
  return url;
}

}  // namespace

QWebEngineProfile* BrowserProfile() {
  static QWebEngineProfile* profile = [] {
    auto* p = new QWebEngineProfile(QCoreApplication::instance());  // off the record
    auto* store = p->cookieStore();
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, store,
                     [](const QNetworkCookie& c) {
                       if (Bridge().store) Bridge().store(c, true);
                     });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, store,
                     [](const QNetworkCookie& c) {
                       if (Bridge().store) Bridge().store(c, false);
                     });
    return p;
  }();
  return profile;
}

void SetBrowserCookieBridge(BrowserCookieBridge bridge) { Bridge() = std::move(bridge); }

void LoadProgramCookiesIntoBrowser() {
  if (!Bridge().load) return;
  auto* store = BrowserProfile()->cookieStore();
  for (const auto& cookie : Bridge().load()) store->setCookie(cookie, OriginOf(cookie));
}

}  // namespace plexomar::browser
