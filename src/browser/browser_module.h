#pragma once
// What the window asks of the browser engine, which it loads only when a
// browser is first needed (most runs never open one): the engine's libraries
// are large, so the window links only this interface, and the module that
// implements it (plexomar_browser_module) brings Qt WebEngine with it.
//
// Nothing here names a web-engine type: pages come back as plain widgets with
// the few operations the window uses, as functions that do nothing once the
// widget is gone. The module keeps the program's browser profile alive while
// a page or shop browser of it lives, and lets it go with the last one, so the
// engine's page processes end when the last browser closes.

#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "collect/shop_browser.h"
#include "web/cookie_store.h"

class QWidget;

namespace plexomar::browser {

/// A page shown in a widget of the window; the widget belongs to the parent it
/// was made in.
struct PageView {
  QWidget* widget = nullptr;
  std::function<void(const QUrl& address)> load;
  /// Shows html as the page at address, so its scripts and cookies are that address's.
  std::function<void(const QString& html, const QUrl& address)> setHtml;
  /// Runs a script in the page; done gets its result on the window's thread (never
  /// when the page went first).
  std::function<void(const QString& script, std::function<void(const QVariant&)> done)> run;
  std::function<QUrl()> address;
};

/// What a page tells its owner; any of them may be left empty.
struct PageEvents {
  std::function<void(const QUrl& address)> addressChanged;
  std::function<void()> loadStarted;
  std::function<void(bool ok)> loadFinished;
};

/// The program's cookie store as the browser sees it.
struct ProgramCookies {
  /// The cookies the program holds; loaded into the browser whenever a page opens.
  std::function<std::vector<StoredCookie>()> load;
  /// A cookie the browser set (added) or dropped.
  std::function<void(const StoredCookie& cookie, bool added)> store;
};

class BrowserModule {
 public:
  virtual ~BrowserModule() = default;
  virtual void SetProgramCookies(ProgramCookies cookies) = 0;
  /// A page of the program's browser profile in parent, with the program's cookies.
  virtual PageView NewPageView(QWidget* parent, PageEvents events) = 0;
  /// A page for today's shop lists (collect/shop_browser.h); stopRequested ends its waits.
  virtual std::unique_ptr<ShopBrowser> NewShopBrowser(std::function<bool()> stopRequested) = 0;
};

/// The module's one exported function, extern "C", returning its BrowserModule.
inline constexpr char kBrowserModuleEntry[] = "plexomar_browser_module";
using BrowserModuleEntry = BrowserModule* (*)();

}  // namespace plexomar::browser
