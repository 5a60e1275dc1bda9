#pragma once
// What the main window keeps of itself from one start to the next, in
// options/window.ini beside the list's columns: its place and size, and the
// package location the path box shows (a user who chose a folder with
// "更改" finds it chosen after a restart).

#include <QObject>
#include <QString>

class QLineEdit;
class QWidget;

namespace plexomar::ui {

class KeptWindow : public QObject {
  Q_OBJECT
 public:
  /// Puts the kept package location into pathBox and keeps it from now on.
  KeptWindow(QWidget* window, QLineEdit* pathBox, QString file);

  /// The kept place and size; the caller fits them to the screen afterwards
  /// (the screen may be smaller, or scaled more, than when they were kept).
  void RestoreGeometry();
  void SaveGeometry() const;

 private:
  QWidget* window_;
  QString file_;
};

}  // namespace plexomar::ui
