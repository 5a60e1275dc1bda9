// The window's browser module: built as a shared library of its own and
// loaded by the window at the first browser it needs (browser_module.h).
#include "browser/browser_module.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "browser/browser_profile.h"
#include "browser/cookie_bridge.h"
#include "browser/web_shop_browser.h"

namespace plexomar::browser {
namespace {

// Without the sandbox (as root, in containers) the engine can start its page
// processes directly instead of keeping two zygote processes for the life of
// the program: then no helper process is left once the last page is gone.
void DropZygotesWhenUnsandboxed() {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  const bool unsandboxed =
      qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") == 1 || flags.contains("--no-sandbox");
  if (!unsandboxed || flags.contains("--no-zygote")) return;
  if (!flags.contains("--no-sandbox")) flags += " --no-sandbox";
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --no-zygote").trimmed());
}

class Module : public BrowserModule {
 public:
  Module() { DropZygotesWhenUnsandboxed(); }

  void SetProgramCookies(ProgramCookies cookies) override {
    BrowserCookieBridge bridge;
    bridge.load = [load = cookies.load] {
      std::vector<QNetworkCookie> list;
      if (load)
        for (const StoredCookie& c : load()) list.push_back(ToNetworkCookie(c));
      return list;
    };
    bridge.store = [store = cookies.store](const QNetworkCookie& cookie, bool added) {
      StoredCookie c = FromNetworkCookie(cookie);
      if (c.domain.empty() || c.name.empty() || !store) return;
      store(c, added);
    };
    SetBrowserCookieBridge(std::move(bridge));
  }

  PageView NewPageView(QWidget* parent, PageEvents events) override {
    LoadProgramCookiesIntoBrowser();
    auto* view = new QWebEngineView(BrowserProfile(), parent);
    // The hold ends with the view: the connection and what it holds go when
    // the view does.
    QObject::connect(view, &QObject::destroyed, [hold = std::make_shared<ProfileHold>()] {});
    if (events.addressChanged)
      QObject::connect(view, &QWebEngineView::urlChanged, view, events.addressChanged);
    if (events.loadStarted)
      QObject::connect(view, &QWebEngineView::loadStarted, view, events.loadStarted);
    if (events.loadFinished)
      QObject::connect(view, &QWebEngineView::loadFinished, view, events.loadFinished);

    QPointer<QWebEngineView> alive(view);
    PageView page;
    page.widget = view;
    page.load = [alive](const QUrl& address) {
      if (alive) alive->load(address);
    };
    page.setHtml = [alive](const QString& html, const QUrl& address) {
      if (alive) alive->setHtml(html, address);
    };
    page.run = [alive](const QString& script, std::function<void(const QVariant&)> done) {
      if (!alive) return;
      alive->page()->runJavaScript(script, [alive, done = std::move(done)](const QVariant& v) {
        if (alive && done) done(v);
      });
    };
    page.address = [alive] { return alive ? alive->url() : QUrl(); };
    return page;
  }

  std::unique_ptr<ShopBrowser> NewShopBrowser(std::function<bool()> stopRequested) override {
    return std::make_unique<WebShopBrowser>(std::move(stopRequested));
  }
};

}  // namespace
}  // namespace plexomar::browser

extern "C" Q_DECL_EXPORT plexomar::browser::BrowserModule* plexomar_browser_module() {
  static plexomar::browser::Module module;
  return &module;
}
