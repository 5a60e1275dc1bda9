#pragma once
// The browser engine, loaded at the first browser the window needs (the
// sign-in and verification windows, the list pages' hidden page, today's shop
// pages, a configured start or help page) rather than at start: most runs
// never open one, and its libraries are most of an idle window's memory.

#include <QObject>
#include <QString>

#include "browser/browser_module.h"

namespace plexomar::ui {

/// The loaded module, connected to the program's cookie store; nullptr when it
/// cannot be loaded (BrowserEngineError() says why).
browser::BrowserModule* BrowserEngine();
QString BrowserEngineError();

/// Cookies the browser sets, as they reach the program's store.
class BrowserCookies : public QObject {
  Q_OBJECT
 public:
  static BrowserCookies& Instance();
 signals:
  void CookieSet(const QString& domain, const QString& name, const QString& value);
};

}  // namespace plexomar::ui
