#pragma once
// The list outlives the program: every change is written (atomically, a short
// moment after the last one) to options/item_list.txt in the program folder,
// and the next start puts those rows back. Nothing the user collected is lost
// to a crash, a closed window or a forgotten export. The rows' 状态 (why an
// item failed or was skipped) go beside it to options/item_states.txt, so
// that a restart does not hide what the last run found.

#include <QObject>
#include <QTimer>
#include <filesystem>

namespace plexomar::ui {

class ItemListModel;

class KeptList : public QObject {
  Q_OBJECT
 public:
  /// Restores the kept rows into an empty model, then keeps its rows.
  KeptList(ItemListModel* model, QObject* parent);
  /// Writes a change that is still waiting; the owner calls it while the
  /// model's rows still exist (a destructor would run too late for that).
  void Flush();

  /// Writes the rows now; false (with a log line through Failed) when the file
  /// could not be written.
  bool SaveNow();
  static std::filesystem::path File();
  static std::filesystem::path StatesFile();

 signals:
  /// The kept list could not be written; the text says why.
  void Failed(const QString& why);

 private:
  void RestoreStates();
  void SaveStates();

  ItemListModel* model_;
  QTimer pending_;
  QTimer statesPending_;
  bool failedBefore_ = false;
};

}  // namespace plexomar::ui
