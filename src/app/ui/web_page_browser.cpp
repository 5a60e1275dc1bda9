#include "app/ui/web_page_browser.h"

#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

#include "app/ui/sign_in_browser.h"
#include "web/encoding.h"
#include "web/http_client.h"
#include "web/text_utils.h"

namespace plexomar::ui {

namespace {
// A page that does not answer a script in this time counts as not ready.
constexpr int kScriptWaitMs = 3000;
// Reading a list page's own text once the browser has it.
constexpr int kSourceLimitSeconds = 30;

// The page's text as the marketplace sends it, fetched with the cookies the
// browser now holds (they flow into the program's store); "" when it fails.
std::string PageSource(const std::string& url) {
  const std::string lower = AsciiLower(url);
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return {};
  TimedRequest request;
  request.url = url;
  request.timeLimitSeconds = kSourceLimitSeconds;
  request.keepMessagesFlowing = true;
  const std::string bytes = TimedHttpFetch(request);
  if (bytes.empty()) return {};
  const std::string contentType = TextBetween(request.responseHeaders, "Content-Type:", "\r\n", 1, true);
  return PageText(bytes, contentType);
}
}  // namespace

WebPageBrowser::WebPageBrowser(QWidget* parent)
    : view_(new QWebEngineView(BrowserProfile(), parent)) {
  view_->setObjectName(QStringLiteral("超文本浏览框3"));
  view_->resize(16, 24);
  view_->hide();
  QObject::connect(view_, &QWebEngineView::loadStarted, view_, [this] { busy_ = true; });
  QObject::connect(view_, &QWebEngineView::loadFinished, view_, [this](bool) { busy_ = false; });
}

WebPageBrowser::~WebPageBrowser() {
  if (view_) view_->disconnect();
}

void WebPageBrowser::Navigate(const std::string& url) {
  if (!view_) return;
  busy_ = true;
  view_->load(QUrl(QString::fromStdString(url)));
}

std::string WebPageBrowser::CurrentUrl() {
  return view_ ? view_->url().toString().toStdString() : std::string();
}

bool WebPageBrowser::IsComplete() {
  return Evaluate(QStringLiteral("document.readyState")).toString() == QStringLiteral("complete");
}

std::string WebPageBrowser::DocumentHtml() {
  // The list-page patterns were written against the page as the marketplace
  // sends it. The engine's serialised document quotes every attribute, drops
  // carriage returns and decodes entities such as "&yen;", so two of the four
  // list layouts and the street layout's prices would never match it. The
  // browser still does its part (scripts, the security check, cookies); the
  // text parsed is the page's own, and the document only when that fails.
  if (!busy_) {
    std::string source = PageSource(CurrentUrl());
    if (!Trim(source).empty()) return source;
  }
  return Evaluate(
             QStringLiteral("document.documentElement ? document.documentElement.outerHTML : ''"))
      .toString()
      .toStdString();
}

QVariant WebPageBrowser::Evaluate(const QString& script) {
  if (!view_) return {};
  // The callback may come after we stopped waiting; it then writes into state
  // that outlives this call.
  struct Pending {
    QVariant result;
    bool done = false;
    QEventLoop* loop = nullptr;
  };
  auto pending = std::make_shared<Pending>();
  QEventLoop loop;
  pending->loop = &loop;
  view_->page()->runJavaScript(script, [pending](const QVariant& value) {
    pending->result = value;
    pending->done = true;
    if (pending->loop) pending->loop->quit();
  });
  if (!pending->done) {
    QTimer::singleShot(kScriptWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
  }
  pending->loop = nullptr;
  return pending->done ? pending->result : QVariant();
}

}  // namespace plexomar::ui
