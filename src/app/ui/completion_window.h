#pragma once
// The small window that reports a finished run: totals, successes, failures,
// placed at the lower right corner of the screen. No buttons; it closes like
// any window and deletes itself.

#include <QWidget>

#include "generate/run_host.h"

namespace plexomar::ui {

class CompletionWindow : public QWidget {
  Q_OBJECT
 public:
  explicit CompletionWindow(const RunTotals& totals, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
};

/// Opens a completion window for the totals without waiting for it.
CompletionWindow* ShowCompletionWindow(const RunTotals& totals, QWidget* parent);

}  // namespace plexomar::ui
