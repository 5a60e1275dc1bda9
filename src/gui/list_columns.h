#pragma once
// The item list's columns: sensible widths at the start, the name column
// taking whatever the others leave (so an empty list shows no horizontal
// scroll bar at any window size), and the widths the user gives the other
// columns kept in options/window.ini for the next start.

#include <QObject>
#include <QString>
#include <vector>

class QTreeView;

namespace plexomar::ui {

class ListColumns : public QObject {
  Q_OBJECT
 public:
  /// Takes charge of view's columns; widths are stored in file ("" : not stored).
  ListColumns(QTreeView* view, QString file);

  /// Gives the name column the room the other columns leave.
  void Fit();
  /// The width a column starts with when the user never set one.
  int DefaultWidth(int column) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Load();
  void Save() const;
  void OnSectionResized(int column, int oldSize, int newSize);

  QTreeView* view_;
  QString file_;
  std::vector<int> saved_;  // the user's widths by column, 0 where none
  bool adjusting_ = false;
};

}  // namespace plexomar::ui
