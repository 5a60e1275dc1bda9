/*
 * Drives a shop list page from ordinary blocking calls. Open loads the page and waits until its
 * request library is there; Call then runs a script that hands one request to that library. The
 * script prints the answer to the console, where Page files it in answers_ under the call's
 * number, and Call picks it up from there. All waiting goes through WaitFor, which keeps events
 * running meanwhile, so Open has to succeed before Call is of use.
 */
#include "browser/web_shop_browser.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>

#include "browser/browser_profile.h"

namespace plexomar::browser {

namespace {
constexpr int kLoadMs = 60000;     // the list page with its scripts
constexpr int kLibraryMs = 15000;  // its library after the load
constexpr int kAnswerMs = 60000;   // one gateway answer
const QString kAnswerTag = QStringLiteral("plexomar-answer ");
}  // namespace

class WebShopBrowser::Page : public QWebEnginePage {
 public:
  Page(WebShopBrowser& owner) : QWebEnginePage(BrowserProfile()), owner_(owner) {}

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                const QString&) override {
    // The page's own console output lacks the tag and is dropped. "plexomar-answer 7 {...}" is
    // filed as answer 7 with everything after the second space as its text.
    if (!message.startsWith(kAnswerTag)) return;
    const qsizetype space = message.indexOf(' ', kAnswerTag.size());
    if (space < 0) return;
    const int id = message.mid(kAnswerTag.size(), space - kAnswerTag.size()).toInt();
    owner_.answers_[id] = message.mid(space + 1).toStdString();
  }

 private:
  WebShopBrowser& owner_;
};

WebShopBrowser::WebShopBrowser(std::function<bool()> stopRequested)
    : stopRequested_(std::move(stopRequested)) {}
WebShopBrowser::~WebShopBrowser() = default;

QWebEnginePage* WebShopBrowser::page() const { return page_.get(); }

void WebShopBrowser::Cancel() { cancelled_ = true; }

bool WebShopBrowser::WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested before the stop checks, so one that already holds counts as met even
  // after Cancel.
  while (!done()) {
    if (cancelled_ || (stopRequested_ && stopRequested_()) || clock.elapsed() >= ms) return false;
    // Page loads, script results and console messages arrive as events, so a plain sleep here
    // would hold back the very thing waited for. Each round runs a nested loop for about 20 ms,
    // then looks at the condition, the stop requests and the clock again.
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

std::string WebShopBrowser::Open(const std::string& listPageUrl) {
  if (cancelled_) return "stopped";
  LoadProgramCookiesIntoBrowser();
  // The page is made at the first collection, so a window that collects
  // nothing never starts the engine for it.
  if (!page_) page_ = std::make_unique<Page>(*this);
  bool finished = false, ok = false;
  QObject::connect(page_.get(), &QWebEnginePage::loadFinished, page_.get(),
                   [&](bool success) {
                     finished = true;
                     ok = success;
                   },
                   Qt::SingleShotConnection);
  page_->load(QUrl(QString::fromStdString(listPageUrl)));
  if (!WaitFor([&] { return finished; }, kLoadMs)) return "the page did not finish loading";
  if (!ok) return "the page could not be loaded";

  // A finished load does not mean that the library has been set up, so the page is asked again
  // until it has it or kLibraryMs has passed.
  bool ready = false;
  const bool there = WaitFor(
      [&] {
        bool asked = false;
        page_->runJavaScript(
            QStringLiteral("!!(window.lib && window.lib.mtop && window.lib.mtop.request)"),
            [&](const QVariant& v) {
              ready = v.toBool();
              asked = true;
            });
        WaitFor([&] { return asked; }, 2000);
        return ready;
      },
      kLibraryMs);
  return there ? std::string() : "the page has no window.lib.mtop.request";
}

std::string WebShopBrowser::Call(const std::string& requestJson) {
  // This empty answer leaves failure_ as it was; only a wait that ends without an answer sets it.
  if (cancelled_ || !page_) return {};
  // Each call takes a fresh number, so an answer to an earlier call is not mistaken for this
  // one's.
  const int id = nextCall_++;
  const QString tag = kAnswerTag + QString::number(id) + QStringLiteral(" ");
  // A refusal comes as a rejection holding the answer; anything else that is
  // thrown becomes a refusal of our own, so the caller always gets JSON.
  const QString script =
      QStringLiteral(
          "(function(){var tag=%1;function say(r){console.log(tag+JSON.stringify(r));}"
          "function fail(e){return {ret:['FAIL_PLEXOMAR_SCRIPT::'+String(e&&e.message||e)],data:{}};}"
          "try{window.lib.mtop.request(%2).then(say,function(e){say(e&&e.ret?e:fail(e));});}"
          "catch(e){say(fail(e));}})();")
          .arg(QStringLiteral("'") + tag + QStringLiteral("'"), QString::fromStdString(requestJson));
  page_->runJavaScript(script);
  if (!WaitFor([&] { return answers_.count(id) > 0; }, kAnswerMs)) {
    failure_ =
        "the page's library gave no answer within " + std::to_string(kAnswerMs / 1000) + " s";
    return {};
  }
  // The text is moved out and its entry erased, so collected answers do not pile up over a long
  // collection.
  std::string answer = std::move(answers_[id]);
  answers_.erase(id);
  return answer;
}

}  // namespace plexomar::browser
