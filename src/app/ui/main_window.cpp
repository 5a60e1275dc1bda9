/*
 * Titles the main window and gives it a starting size that can still change.
 */
#include "app/ui/main_window.h"

namespace plexomar::ui {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Plexomar V2.19"));
  resize(703, 625);
}

}  // namespace plexomar::ui
