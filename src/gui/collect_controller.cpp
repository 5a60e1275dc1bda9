#include "gui/collect_controller.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEventLoop>
#include <QInputDialog>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include "collect/default_fetchers.h"
#include "gui/collection_page.h"
#include "gui/main_window.h"
#include "gui/page_range_window.h"
#include "gui/run_progress.h"
#include "gui/browser_engine.h"
#include "gui/ui_seams.h"
#include "gui/verification_browser.h"
#include "gui/web_page_browser.h"

namespace plexomar::ui {
namespace {

constexpr int kStatusMessageMs = 15000;

}  // namespace

void WindowCollectHost::AppendLog(const std::string& line) {
  const QString text = QString::fromStdString(line);
  window_.AppendLog(text);
  const QString time = QString::fromStdString(TimeText());
  lastLine_ = (text.startsWith(time) ? text.mid(time.size()) : text).trimmed();
}

void WindowCollectHost::AppendRow(const ItemRow& row) {
  // A line break inside a title would split the row in an exported list, so
  // that its import loses it: the list holds titles on one line, as the
  // command line writes them.
  ItemRow oneLine = row;
  for (std::string* field : {&oneLine.name, &oneLine.price, &oneLine.address, &oneLine.id})
    for (char& c : *field)
      if (c == '\r' || c == '\n') c = ' ';
  const bool idsCurrent = idsRowCount_ == window_.RowCount();
  window_.AppendRows({oneLine});
  if (idsCurrent) {
    ids_.insert(oneLine.id);
    idsRowCount_ = window_.RowCount();
  }
}

int WindowCollectHost::ChooseShopCategory(const std::vector<GatewayCategory>& categories) {
  QStringList names;
  for (const GatewayCategory& c : categories)
    names << QString::fromStdString(std::string(static_cast<std::size_t>(c.depth) * 2, ' ') +
                                    c.fullName + "（" + std::to_string(c.count) + "）");
  bool ok = false;
  const QString picked = QInputDialog::getItem(&window_, QStringLiteral("选择店铺分类"),
                                               QStringLiteral("采集该店铺的哪个分类："), names, 0,
                                               false, &ok);
  return ok ? static_cast<int>(names.indexOf(picked)) : -1;
}

bool WindowCollectHost::HasItemId(const std::string& id) const {
  if (idsRowCount_ != window_.RowCount()) {
    ids_.clear();
    for (const ItemRow& row : window_.Rows()) ids_.insert(row.id);
    idsRowCount_ = window_.RowCount();
  }
  return ids_.count(id) > 0;
}

int WindowCollectHost::RowCount() const { return window_.RowCount(); }

void WindowCollectHost::ShowRowCount(int count) {
  window_.collectionPage()->countLabel()->setText(QString::number(count));
}

CollectionMode WindowCollectHost::Mode() const { return window_.collectionMode(); }

void WindowCollectHost::ProcessEvents() { QCoreApplication::processEvents(); }

void WindowCollectHost::Pause(int ms) {
  if (ms <= 0 || stop_) return;
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  QEventLoop* outer = std::exchange(wait_, &loop);
  loop.exec();
  wait_ = outer;
}

void WindowCollectHost::RunAside(const std::function<void()>& work) {
  QEventLoop loop;
  std::atomic<bool> done{false};
  std::thread aside([&] {
    work();
    done = true;
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // A loop of an application that is quitting returns at once; the request,
  // cancelled by the stop that comes with quitting, soon ends too.
  while (!done) {
    loop.exec();
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  aside.join();
}

void WindowCollectHost::RequestStop() {
  stop_ = true;
  cancel_->Cancel();
  if (wait_) wait_->quit();
}

CancelTokenPtr WindowCollectHost::BeginAdd() {
  if (!ending_) {
    stop_ = false;
    cancel_ = std::make_shared<CancelToken>();
  }
  return cancel_;
}

void WindowCollectHost::StopForGood() {
  ending_ = true;
  RequestStop();
}

bool WindowCollectHost::AskPageRange(ListingSource& source) {
  if (PageRangeWindow::Ask(source, &window_)) return true;
  AppendLog(TimeText() + "  没有选择页码范围，读取宝贝列表已取消\r\n");
  return false;
}

bool WindowCollectHost::PageBlocked(const std::string& url) {
  VerificationBrowser browser(QUrl(QString::fromStdString(url)), &window_);
  browser.exec();
  return !stop_;
}

void WindowCollectHost::SetCollecting(bool running) {
  // A run would take the list while rows are still coming: it waits for the add.
  for (const char* name : {"addToListButton", "generateButton"})
    window_.Control(QString::fromUtf8(name))->setEnabled(!running);
  // 停止 belongs to a run while one goes (暂停 is on only then).
  if (running || !window_.Control(QStringLiteral("pauseButton"))->isEnabled())
    window_.Control(QStringLiteral("stopButton"))->setEnabled(running);
  if (!running) window_.runProgress()->Finish();
}

void WindowCollectHost::ShowPageProgress(int read, int total) {
  if (read == 0)
    window_.runProgress()->Start(total, RunProgress::Unit::Pages);
  else
    window_.runProgress()->Update(read, total);
}

int WindowCollectHost::PagePauseMs() const { return window_.CurrentSettings().pagePauseMs; }

CollectController* CollectController::Attach(MainWindow& window) {
  auto* controller = new CollectController(window);
  connect(&window, &MainWindow::AddToListClicked, controller, &CollectController::AddToList);
  connect(&window, &MainWindow::StopClicked, controller, &CollectController::StopAdding);
  window.collectionPage()->SetInterruptGuard(
      [controller](const QString& action) { return controller->MayInterrupt(action); });
  return controller;
}

CollectController::CollectController(MainWindow& window)
    : QObject(&window),
      window_(window),
      host_(window),
      browser_(std::make_unique<WebPageBrowser>(window.collectionPage())),
      // The browser has already asked for the page; asking again when it came
      // back empty would double the requests exactly when the marketplace is
      // refusing them.
      collector_(std::make_unique<Collector>(host_, *browser_, window.installSettings(),
                                             ItemFetchers{}, PageFetch())) {
  // Leaving ends a running enumeration before its next request. The confirmed
  // exit comes first: once the application is quitting, every wait of the
  // loader returns at once, and without the stop the remaining list pages
  // would be requested back to back.
  connect(&window, &MainWindow::ExitConfirmed, this, &CollectController::Stop);
  // Today's shop pages: a page of the program's browser profile, made when
  // such a page is met and closed when its collection ends.
  collector_->SetShopBrowserFactory([this]() -> std::unique_ptr<ShopBrowser> {
    browser::BrowserModule* engine = BrowserEngine();
    if (!engine) return nullptr;
    return engine->NewShopBrowser([this] { return host_.StopRequested(); });
  });
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
          &CollectController::Stop);
}

CollectController::~CollectController() { Stop(); }

void CollectController::Stop() {
  host_.StopForGood();
  browser_->Cancel();
}

void CollectController::StopAdding() {
  if (!collector_->Collecting() || host_.StopRequested()) return;
  stoppedByUser_ = true;
  host_.RequestStop();
}

bool CollectController::MayInterrupt(const QString& action) {
  if (!collector_->Collecting() || host_.StopRequested()) return true;
  const int answer = Seams().choose(
      &window_,
      QStringLiteral("正在读取宝贝列表。\n继续读取：不%1，读取接着进行；\n"
                     "停止读取：读到的宝贝留在列表中，然后%1。")
          .arg(action),
      QStringLiteral("提示"), {QStringLiteral("继续读取"), QStringLiteral("停止读取")});
  if (answer != 1) return false;
  StopAdding();
  return true;
}

void CollectController::AddToList() {
  if (collector_->Collecting()) {
    collector_->AddToList(window_.AddressText().toStdString());  // refused, with its line
    return;
  }
  const int before = window_.RowCount();
  // The last add's complaint must not stand beside this add's outcome.
  window_.statusBar()->clearMessage();
  host_.ForgetLastLine();
  stoppedByUser_ = false;
  collector_->SetItemFetchers(CancellableItemFetchers(host_.BeginAdd()));
  collector_->AddToList(window_.AddressText().toStdString());
  // The hidden page served this add only; without it the engine ends its page processes.
  browser_->ReleasePage();
  if (stoppedByUser_) {
    const int left = collector_->LastCounts().leftByStop;
    host_.AppendLog(host_.TimeText() + "  已停止读取，读到的 " +
                    std::to_string(window_.RowCount() - before) + " 个宝贝留在列表中" +
                    (left > 0 ? "，停止时读到而未添加的 " + std::to_string(left) + " 个没有加入"
                              : std::string()) +
                    "\r\n");
  }
  // The log sits on a tab of its own: an add that found nothing says why
  // where the user is looking.
  if (window_.RowCount() == before && !host_.LastLine().isEmpty())
    window_.statusBar()->showMessage(host_.LastLine(), kStatusMessageMs);
}

}  // namespace plexomar::ui
