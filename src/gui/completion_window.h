#pragma once
// "复制完成！": the figures of a finished run over the main window — totals,
// successes, failures and the failures by reason, the written items that lost
// something on the way, the package's path with a
// button that opens its folder, or why no package was written. There is one
// such window per main window: a later run fills the same window again.

#include <QWidget>

#include "generate/run_host.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace plexomar::ui {

class CompletionWindow : public QWidget {
  Q_OBJECT
 public:
  explicit CompletionWindow(QWidget* parent = nullptr);

  /// Fills the window with the figures of a run.
  void SetTotals(const RunTotals& totals);
  /// The folder that "打开文件夹" opens ("" when no package was written).
  QString PackageFolder() const { return folder_; }
  /// Puts the window over the middle of its parent (or the screen).
  void PlaceOverParent();

 private:
  void OpenFolder();
  /// Sizes the details to what they hold, scrolling them where the window
  /// would be taller than windowHeight.
  void FitDetails(int windowHeight);

  QLabel* total_;
  QLabel* successes_;
  QLabel* skipped_ = nullptr;  // shown only when the seller's filters skipped items
  QLabel* failures_;
  QLabel* reasons_;
  QLabel* warnings_;  // written items that lost something
  QLabel* package_;
  QScrollArea* details_;
  QPushButton* openFolder_;
  QString folder_;
};

/// Shows the totals in the completion window of parent, creating it for the
/// first run and reusing it after; returns it without waiting.
CompletionWindow* ShowCompletionWindow(const RunTotals& totals, QWidget* parent);

}  // namespace plexomar::ui
