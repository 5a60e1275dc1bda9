#pragma once
// The collection page ("采集"): the address box and "添加到列表", the item list
// "itemList" with its count and commands, the operation record "progressLog", the
// package path and the run buttons. The run and the collection are wired in by
// their owners through MainWindow (see main_window.h).

#include <QWidget>
#include <functional>
#include <vector>

#include "model/item_row.h"
#include "model/package_path.h"

class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeView;
class QLineEdit;

namespace plexomar::ui {

class AddressBox;
class ItemListModel;

class CollectionPage : public QWidget {
  Q_OBJECT
 public:
  explicit CollectionPage(QWidget* parent = nullptr);

  ItemListModel* model() const { return model_; }
  QTreeView* listView() const { return list_; }
  AddressBox* addressBox() const { return address_; }
  QLabel* addressLabel() const { return addressLabel_; }
  QLabel* countLabel() const { return count_; }
  QLineEdit* pathBox() const { return path_; }
  QPlainTextEdit* logBox() const { return log_; }
  QMenu* listMenu() const { return menu_; }
  /// The shop address that "shopExampleButton" writes into the address box.
  void SetExampleShopAddress(const QString& address) { exampleShop_ = address; }

  // The list commands.
  void DeleteSelectedRows();
  /// 删除 as the user asks for it: more than 10 rows are deleted only after
  /// one question.
  void DeleteSelectedRowsAsked();
  void ClearRows();
  void ExportItemList();
  void ImportItemList();
  void CopyAddress();
  void CopyName();
  void OpenAddress();
  void OpenListInSpreadsheet();
  void ChangePackagePath();
  /// Asked before 清空 and 生成数据包 (named by action) go ahead: false keeps
  /// them from interrupting an add that is running.
  void SetInterruptGuard(std::function<bool(const QString& action)> guard) {
    interruptGuard_ = std::move(guard);
  }
  bool MayInterrupt(const QString& action) const {
    return !interruptGuard_ || interruptGuard_(action);
  }
  /// The package path as the path box holds it now.
  PackagePath CurrentPackagePath() const;

  void AppendLog(const QString& text);

 private:
  int CurrentRow() const;
  /// Where the file dialogs start.
  QString DialogFolder() const;
  QPushButton* AddButton(const char* name, const QString& caption);

  ItemListModel* model_;
  QTreeView* list_;
  AddressBox* address_;
  QLabel* addressLabel_;
  QLabel* count_;
  QLineEdit* path_;
  QPlainTextEdit* log_;
  QTabWidget* tabs_;
  QMenu* menu_;
  QString exampleShop_;
  std::function<bool(const QString& action)> interruptGuard_;
};

}  // namespace plexomar::ui
