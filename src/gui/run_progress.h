#pragma once
// The progress of a long job in the status bar: a bar with "n/N", the pace
// per minute and the time left. A generation run counts items, a shop or
// category enumeration counts list pages. Hidden while nothing runs.

#include <QElapsedTimer>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace plexomar::ui {

class RunProgress : public QWidget {
  Q_OBJECT
 public:
  enum class Unit { Items, Pages };

  explicit RunProgress(QWidget* parent = nullptr);

  /// Shows the bar at 0 of total and starts the clock.
  void Start(int total, Unit unit);
  /// finished of total are done; the pace and the time left follow from the
  /// time since Start.
  void Update(int finished, int total);
  /// Hides the bar.
  void Finish();
  /// Says the job is paused and stops its clock, so that the pace and the
  /// time left count working time only.
  void SetPaused(bool paused);
  bool paused() const { return paused_; }
  /// Between Start and Finish.
  bool active() const { return active_; }

  QProgressBar* bar() const { return bar_; }
  QLabel* paceLabel() const { return pace_; }

  /// "每分钟 12 个宝贝，还需约 3分05秒" for the figures given (seconds since the
  /// start); "" before the first is finished.
  static QString PaceText(int finished, int total, double seconds, Unit unit);

 private:
  QProgressBar* bar_;
  QLabel* pace_;
  /// Runs while the job works; what it measured before a pause is in workedMs_.
  QElapsedTimer clock_;
  qint64 workedMs_ = 0;
  bool paused_ = false;
  bool active_ = false;
  QString lastPace_;
  Unit unit_ = Unit::Items;

  double WorkedSeconds() const;
};

}  // namespace plexomar::ui
