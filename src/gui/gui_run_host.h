#pragma once
// The window's side of a generation run. A worker's call is queued and the
// worker goes on at once; the window carries the queue out on its thread in
// the order the calls came, all that is waiting at each turn of its event
// loop. Calls made on the GUI thread itself run directly, after what is queued.
//
// Exclusive on a worker holds a lock, not the window: the window takes the
// same lock (and empties the queue) for the controller's own calls, so a
// worker's forwarded call falls wholly before or after StartRun, TogglePause
// and StopRun. The reads (LiveSettings, ReadRow, RowCount, PackagePathText)
// wait for the window: the run makes them on the window's thread only.

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <mutex>

#include "generate/run_host.h"

namespace plexomar::ui {

class MainWindow;
class VerificationBrowser;

class GuiRunHost : public QObject, public RunHost {
  Q_OBJECT
 public:
  explicit GuiRunHost(MainWindow& window, QObject* parent = nullptr);

  void AppendProgress(const std::string& line) override;
  AppSettings LiveSettings() override;
  ItemRow ReadRow(int index) override;
  void SelectRow(int index) override;
  void ProcessEvents() override;
  void Exclusive(const std::function<void()>& fn) override;
  int RowCount() override;
  void RemoveRows(const std::vector<int>& indexes) override;
  void RemoveSelectedRows() override;
  void ShowMessage(const std::string& text, const std::string& title) override;
  std::string PackagePathText() override;
  void SetPackagePathText(const std::string& path) override;
  void OfferSignIn() override;
  void ShowItemCount(int total) override;
  void SetRunButtons(RunButtons state) override;
  void SetPauseCaption(bool showsContinue) override;
  void RunEnded(const RunTotals& totals) override;
  void SetRowStatus(int index, RowStatus status, const std::string& reason) override;
  /// Opens the blocked address in the verification browser (not modal: the
  /// window stays usable); closing it calls the checkPassed handler, its
  /// "跳过此宝贝" (and the run row's) the skip handler. From the third
  /// hand-off of one item on, the skip is offered first, in a question.
  void PageBlocked(const std::string& url, int handOffs) override;

  /// What closing the verification browser does (the controller resumes the run).
  void SetCheckPassedHandler(std::function<void()> handler) { checkPassed_ = std::move(handler); }
  /// What "跳过此宝贝" does (the controller gives the blocked item up).
  void SetSkipHandler(std::function<void()> handler) { skip_ = std::move(handler); }
  /// The run goes on: the verification browser closes without a word to the run.
  void CloseVerificationBrowser();
  /// The open verification browser, or null.
  VerificationBrowser* verificationBrowser() const;
  void ShowProgress(int finished, int total) override;

  /// The totals of the last run that ended, for the completion window.
  const RunTotals& LastTotals() const { return lastTotals_; }

 private:
  bool OnGuiThread() const;
  /// Runs fn on the GUI thread: now when called there, else queued.
  void Post(std::function<void()> fn);
  /// Carries out the queued calls in order; a call that opens a modal window
  /// holds the rest until it is closed.
  void Flush();
  /// Runs a read on the GUI thread and waits for it.
  void Read(const std::function<void()>& fn);
  /// After a stop: rows say what became of them, the log what is kept.
  void ShowWhatAStopKept();

  MainWindow& window_;
  RunTotals lastTotals_;
  std::function<void()> checkPassed_;
  std::function<void()> skip_;
  QPointer<VerificationBrowser> browser_;
  int runTotal_ = 0;  // the items of the run starting, for the progress bar
  std::recursive_mutex exclusive_;
  std::mutex queueMutex_;
  std::deque<std::function<void()>> queue_;  // under queueMutex_
  bool flushPosted_ = false;                 // under queueMutex_
  bool flushing_ = false;                    // GUI thread only
};

}  // namespace plexomar::ui
