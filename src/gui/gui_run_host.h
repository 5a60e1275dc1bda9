#pragma once
// The window's side of a generation run: every call of the run comes here from
// a worker thread and is carried out on the GUI thread, the worker waiting for
// it (a blocking queued invocation). Calls made on the GUI thread itself run
// directly, so the run controller's own calls never wait on themselves.

#include <QObject>
#include <QPointer>
#include <functional>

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
  /// window stays usable); closing it calls the checkPassed handler.
  void PageBlocked(const std::string& url) override;

  /// What closing the verification browser does (the controller resumes the run).
  void SetCheckPassedHandler(std::function<void()> handler) { checkPassed_ = std::move(handler); }
  /// The open verification browser, or null.
  VerificationBrowser* verificationBrowser() const;
  void ShowProgress(int finished, int total) override;

  /// The totals of the last run that ended, for the completion window.
  const RunTotals& LastTotals() const { return lastTotals_; }

 private:
  void OnGui(const std::function<void()>& fn);
  /// After a stop: rows say what became of them, the log what is kept.
  void ShowWhatAStopKept();

  MainWindow& window_;
  RunTotals lastTotals_;
  std::function<void()> checkPassed_;
  QPointer<VerificationBrowser> browser_;
  int runTotal_ = 0;  // the items of the run starting, for the progress bar
};

}  // namespace plexomar::ui
