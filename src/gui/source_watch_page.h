#pragma once
// The page "货源监控": the items the runs remembered (options/sources.db), a
// check of their source ("检查变化", 停止) with its progress, the changes it
// found with a filter by kind, the report and the update package it wrote,
// and items taken out of watching. The check is the command line's (the
// run controller in check mode, then a run of the changed items still on
// sale into an update package); an automatic check every N hours while the
// window is open is off by default.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "generate/generation_run.h"
#include "generate/source_watch.h"
#include "model/install_settings.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace plexomar::ui {

class SourceWatchPage : public QWidget {
  Q_OBJECT
 public:
  /// settings: the settings the runs use (the settings page's, as they stand).
  SourceWatchPage(InstallSettings install, std::function<AppSettings()> settings,
                  QWidget* parent = nullptr);
  ~SourceWatchPage() override;

  /// The remembered items again from the store.
  void Reload();
  void StartCheck();
  void StopCheck();
  bool Checking() const { return phase_ != Phase::Idle; }
  /// The changes of the last check, as the table shows them (the filter aside).
  const std::vector<SourceChange>& Changes() const { return changes_; }

 signals:
  /// A check ended (finished, stopped or held at the verification page).
  void CheckEnded();

 private:
  class Host;
  enum class Phase { Idle, Check, Update };

  void StartRun(std::vector<ItemRow> rows, const std::string& packagePath, bool check);
  void RunEnded(const RunTotals& totals);
  void ChecksDone();
  void ShowChanges();
  void ApplyFilter();
  void RemoveSelected();
  void SetAutoCheck(int hours);
  void SetStatus(const QString& text);

  const InstallSettings install_;
  std::function<AppSettings()> settings_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<GenerationRun> run_;  // destroyed before its host
  std::unique_ptr<SourceReadings> readings_;
  Phase phase_ = Phase::Idle;
  std::vector<SourceSnapshot> remembered_;
  bool blocked_ = false;
  std::vector<SourceChange> changes_;
  QString reportPath_;
  QString packagePath_;

  QTableWidget* items_;
  QTableWidget* changeTable_;
  QComboBox* filter_;
  QPushButton* check_;
  QPushButton* stop_;
  QPushButton* openReport_;
  QPushButton* openPackageFolder_;
  QPushButton* remove_;
  QProgressBar* progress_;
  QLabel* status_;
  QSpinBox* autoHours_;
  QTimer* autoTimer_;
};

}  // namespace plexomar::ui
