#pragma once
// The main window of the program.

#include <QMainWindow>

namespace plexomar::ui {

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace plexomar::ui
