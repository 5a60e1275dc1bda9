#pragma once
// "添加到列表" in the window: the collector of the core, with the main window
// as its host and the hidden web page as its browser.
//
//   CollectController::Attach(window);   // once, after the window is built
//
// While an add runs, "添加到列表" is disabled, "停止" ends it, and the window
// keeps handling its events (waits run in local event loops, a single item's
// request on a thread of its own).

#include <QObject>
#include <QString>

class QEventLoop;
#include <memory>
#include <unordered_set>

#include "collect/collect_host.h"
#include "collect/collector.h"
#include "web/cancel_token.h"

namespace plexomar::ui {

class MainWindow;
class WebPageBrowser;

/// The main window as seen by the collector.
class WindowCollectHost : public CollectHost {
 public:
  explicit WindowCollectHost(MainWindow& window) : window_(window) {}

  void AppendLog(const std::string& line) override;
  void AppendRow(const ItemRow& row) override;
  int RowCount() const override;
  void ShowRowCount(int count) override;
  CollectionMode Mode() const override;
  void ProcessEvents() override;
  void Pause(int ms) override;
  void RunAside(const std::function<void()>& work) override;
  bool StopRequested() const override { return stop_; }
  bool AskPageRange(ListingSource& source) override;
  void SetCollecting(bool running) override;
  /// Opens the blocked address in the verification browser and waits for it
  /// to close (the add waits there; the window stays alive).
  bool PageBlocked(const std::string& url) override;
  void ShowPageProgress(int read, int total) override;
  /// The settings page's pace, as it shows now.
  int PagePauseMs() const override;
  bool HasItemId(const std::string& id) const override;
  /// The shop's categories in a list to pick one from (modal).
  int ChooseShopCategory(const std::vector<GatewayCategory>& categories) override;

  /// Ends the add running: its wait returns at once, its request is cancelled.
  void RequestStop();
  /// A new add may run (unless the program is ending); returns its requests' token.
  CancelTokenPtr BeginAdd();
  /// Every add from now on stops at once: the program is ending.
  void StopForGood();
  /// The last line written, without its time text ("" after ForgetLastLine).
  const QString& LastLine() const { return lastLine_; }
  void ForgetLastLine() { lastLine_.clear(); }

 private:
  MainWindow& window_;
  bool stop_ = false;
  bool ending_ = false;
  CancelTokenPtr cancel_ = std::make_shared<CancelToken>();
  QEventLoop* wait_ = nullptr;  // the Pause running, for a stop to end it
  QString lastLine_;
  // Ids of the list's rows, kept as rows are added here; built afresh when
  // the list changed meanwhile (the user deleted rows).
  mutable std::unordered_set<std::string> ids_;
  mutable int idsRowCount_ = -1;
};

class CollectController : public QObject {
  Q_OBJECT
 public:
  /// Wires "添加到列表" of the window to a new controller owned by the window.
  static CollectController* Attach(MainWindow& window);

  explicit CollectController(MainWindow& window);
  ~CollectController() override;

  /// The click on "添加到列表".
  void AddToList();
  /// Ends a running add at once and every later one (the program is ending).
  void Stop();
  /// "停止" while an add runs: it ends at once, the list keeps what was found.
  void StopAdding();
  /// Before 清空 or 生成数据包 (named by action) while an add runs: asks
  /// whether to keep reading (the action is dropped) or stop (it goes ahead).
  bool MayInterrupt(const QString& action);

  Collector& collector() { return *collector_; }
  WebPageBrowser& browser() { return *browser_; }

 private:
  MainWindow& window_;
  WindowCollectHost host_;
  bool stoppedByUser_ = false;
  std::unique_ptr<WebPageBrowser> browser_;
  std::unique_ptr<Collector> collector_;
};

}  // namespace plexomar::ui
