#include "gui/web_page_browser.h"

#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "gui/browser_engine.h"
#include "pages/listing_page.h"
#include "web/encoding.h"
#include "web/http_client.h"
#include "web/text_utils.h"

namespace plexomar::ui {

namespace {
// A page that does not answer a script in this time counts as not ready.
constexpr int kScriptWaitMs = 3000;
// Reading one list page.
constexpr int kPageLimitSeconds = 30;
// The web view takes pages up to this size as content of its own.
constexpr std::size_t kViewContentLimit = 2 * 1024 * 1024 - 4096;
// A first page's counts or a list page's cards: what the collector reads.
bool HoldsItsList(const std::string& text) {
  for (bool shop : {true, false}) {
    const FirstPageCounts counts = ReadFirstPageCounts(text, shop);
    if (!counts.countText.empty() || !counts.pageCountText.empty()) return true;
  }
  return ParseListingPage(text).kind != ListingPageKind::None;
}
}  // namespace

WebPageBrowser::WebPageBrowser(QWidget* parent) : parent_(parent) {}

WebPageBrowser::~WebPageBrowser() {
  cancel_->Cancel();
  // The view would outlive this browser as a child of its parent.
  ReleasePage();
}

void WebPageBrowser::ReleasePage() {
  delete view_.data();
  page_ = {};
  busy_ = false;
}

QWidget* WebPageBrowser::EnsureView() {
  if (view_ || !parent_) return view_;
  browser::BrowserModule* engine = BrowserEngine();
  if (!engine) return nullptr;
  browser::PageEvents events;
  events.loadStarted = [this] { busy_ = true; };
  events.loadFinished = [this](bool) { busy_ = false; };
  page_ = engine->NewPageView(parent_, std::move(events));
  view_ = page_.widget;
  view_->setObjectName(QStringLiteral("listPageView"));
  view_->resize(16, 24);
  view_->hide();
  return view_;
}

void WebPageBrowser::Navigate(const std::string& url) {
  source_.clear();
  currentUrl_ = url;
  if (cancel_->IsCancelled()) return;
  // The list-page patterns were written against the page as the marketplace
  // sends it. The engine's serialised document quotes every attribute, drops
  // carriage returns and decodes entities such as "&yen;", so two of the four
  // list layouts and the street layout's prices would never match it. So the
  // page is requested here, once, and the view gets these very bytes.
  const std::string lower = AsciiLower(url);
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return;
  Request request = TimedRequest(url, kPageLimitSeconds);
  request.keepEventsFlowing = true;
  request.cancel = cancel_.get();
  busy_ = true;
  const RequestOutcome answer = Fetch(request);
  busy_ = false;
  if (!answer.finalUrl.empty()) currentUrl_ = answer.finalUrl;
  if (answer.body.empty()) return;
  source_ = PageText(answer.body, answer.contentType);
  // A page that came with its list (the older layouts) is read as it came:
  // the engine, most of the window's memory, starts only for pages whose
  // list a script would bring, and for the check and sign-in windows.
  if (HoldsItsList(source_)) return;
  if (source_.size() > kViewContentLimit || cancel_->IsCancelled() || !EnsureView()) return;
  busy_ = true;
  // Under its own address, so its scripts and cookies belong to the marketplace.
  page_.setHtml(QString::fromStdString(source_), QUrl(QString::fromStdString(currentUrl_)));
}

bool WebPageBrowser::IsComplete() {
  if (!view_) return true;
  return Evaluate(QStringLiteral("document.readyState")).toString() == QStringLiteral("complete");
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
  page_.run(script, [pending](const QVariant& value) {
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
