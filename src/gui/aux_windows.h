#pragma once
// The small windows around the main window: the exit confirmation and the splash.

#include <QDialog>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace plexomar::ui {

/// "退出程序？": "确定" ends the program (through Seams().quit), "取消" and the
/// close button only close the window. With rows in the list it says how many
/// and that they are kept for the next start.
class ExitConfirmation : public QDialog {
  Q_OBJECT
 public:
  explicit ExitConfirmation(QWidget* parent = nullptr, int listedRows = 0);
};

/// Opens the exit confirmation as a modal window; true when the user confirmed.
bool ConfirmExit(QWidget* parent, int listedRows = 0);

/// The splash window shown while the main window is prepared.
class SplashWindow : public QWidget {
  Q_OBJECT
 public:
  SplashWindow();
  void SetStatus(const QString& text);
  void SetProgress(int percent);

 private:
  QLabel* status_;
  QProgressBar* progress_;
};

}  // namespace plexomar::ui
