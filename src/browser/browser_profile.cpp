/*
 * Keeps one off-the-record engine profile, made on demand, and carries cookies between it and a
 * replaceable bridge. Loading pushes the bridge's cookies into the profile's store, and the
 * store's added and removed signals go back out through the bridge. A count of live holds decides
 * when the profile is deleted, and the engine's memory is handed back some seconds later.
 */
#include "browser/browser_profile.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include "browser/engine_memory.h"

namespace plexomar::browser {
namespace {

BrowserCookieBridge& Bridge() {
  static BrowserCookieBridge bridge;
  return bridge;
}

QUrl OriginOf(const QNetworkCookie& cookie) {
  QString host = cookie.domain();
  // A host name has no leading dot, so a secure cookie for ".shop.test" gets the https scheme and
  // the host "shop.test".
  if (host.startsWith('.')) host.remove(0, 1);
  QUrl url;
  url.setScheme(cookie.isSecure() ? QStringLiteral("https") : QStringLiteral("http"));
  url.setHost(host);
  return url;
}

QPointer<QWebEngineProfile>& Profile() {
  static QPointer<QWebEngineProfile> profile;
  return profile;
}

// The engine's page processes end within a few seconds of the profile.
constexpr int kHandBackAfterMs = 3000;

int& Holds() {
  static int holds = 0;
  return holds;
}

}  // namespace

ProfileHold::ProfileHold() { ++Holds(); }

ProfileHold::~ProfileHold() {
  // The timer needs an application object; without one nothing is scheduled.
  if (--Holds() > 0 || !QCoreApplication::instance()) return;
  QTimer::singleShot(0, QCoreApplication::instance(), [] {
    // A hold taken since the last one ended keeps the profile, so the count is read again here.
    if (Holds() > 0) return;
    // The delete clears the QPointer, which is how BrowserProfile() knows to make a new one.
    delete Profile().data();
    // Once the engine has wound the profile and its page processes down.
    QTimer::singleShot(kHandBackAfterMs, QCoreApplication::instance(), [] {
      if (Holds() == 0) HandBackEngineMemory();
    });
  });
}

QWebEngineProfile* BrowserProfile() {
  QPointer<QWebEngineProfile>& profile = Profile();
  if (!profile) {
    auto* p = new QWebEngineProfile(QCoreApplication::instance());  // off the record
    auto* store = p->cookieStore();
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, store,
                     [](const QNetworkCookie& c) {
                       // The bridge is looked up at each signal, so one set later also serves a
                       // profile that already exists.
                       if (Bridge().store) Bridge().store(c, true);
                     });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, store,
                     [](const QNetworkCookie& c) {
                       if (Bridge().store) Bridge().store(c, false);
                     });
    profile = p;
  }
  return profile;
}

void SetBrowserCookieBridge(BrowserCookieBridge bridge) { Bridge() = std::move(bridge); }

void LoadProgramCookiesIntoBrowser() {
  if (!Bridge().load) return;
  auto* store = BrowserProfile()->cookieStore();
  for (const auto& cookie : Bridge().load()) store->setCookie(cookie, OriginOf(cookie));
}

}  // namespace plexomar::browser
