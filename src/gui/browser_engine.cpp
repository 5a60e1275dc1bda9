#include "gui/browser_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include "web/cookie_store.h"

// Qt's own setter of the shared GL context, exported by Qt GUI but declared
// only in a private header.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace plexomar::ui {
namespace {

// The engine needs the GL context that Qt shares among all windows, which Qt
// makes at start when Qt::AA_ShareOpenGLContexts is set. Set at start it
// would load the GL libraries into every window (55 MB of an idle window
// under X11), so the context is made here, as Qt would have made it, when the
// first browser is needed.
void ShareGlContextNow() {
  if (QOpenGLContext::globalShareContext()) return;
  auto* context = new QOpenGLContext(QCoreApplication::instance());
  context->setFormat(QSurfaceFormat::defaultFormat());
  context->create();
  qt_gl_set_global_share_context(context);
}

const QString kModuleFile = QStringLiteral("libplexomar_browser_module.so");

struct Loaded {
  browser::BrowserModule* module = nullptr;
  QString error;
};

// Beside the program first (an installed program), then where the build put it.
QStringList Candidates() {
  QStringList files{QDir(QCoreApplication::applicationDirPath()).filePath(kModuleFile)};
#ifdef PLEXOMAR_BUILT_BROWSER_MODULE
  files << QStringLiteral(PLEXOMAR_BUILT_BROWSER_MODULE);
#endif
  return files;
}

Loaded Load() {
  Loaded loaded;
  ShareGlContextNow();
  for (const QString& file : Candidates()) {
    if (!QFile::exists(file)) continue;
    // Never unloaded: the engine cannot be started twice in one process.
    QLibrary library(file);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    auto entry = reinterpret_cast<browser::BrowserModuleEntry>(
        library.resolve(browser::kBrowserModuleEntry));
    if (!entry) {
      loaded.error = library.errorString();
      continue;
    }
    loaded.module = entry();
    break;
  }
  if (!loaded.module && loaded.error.isEmpty())
    loaded.error = QStringLiteral("找不到浏览器组件 ") + kModuleFile;
  if (!loaded.module) return loaded;

  browser::ProgramCookies cookies;
  cookies.load = [] { return CookieStore::Instance().AllCookies(); };
  cookies.store = [](const StoredCookie& cookie, bool added) {
    StoredCookie c = cookie;
    // A cookie the browser dropped is stored as expired, which the store discards.
    if (!added) c.expires = 1;
    CookieStore::Instance().SetCookie(c);
    if (added)
      emit BrowserCookies::Instance().CookieSet(QString::fromStdString(c.domain),
                                                QString::fromStdString(c.name),
                                                QString::fromStdString(c.value));
  };
  loaded.module->SetProgramCookies(std::move(cookies));
  return loaded;
}

Loaded& Engine() {
  static Loaded engine = Load();
  return engine;
}

}  // namespace

browser::BrowserModule* BrowserEngine() { return Engine().module; }
QString BrowserEngineError() { return Engine().error; }

BrowserCookies& BrowserCookies::Instance() {
  static BrowserCookies cookies;
  return cookies;
}

}  // namespace plexomar::ui
