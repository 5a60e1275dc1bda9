#pragma once
// The rows of "itemList" as a Qt model: four text columns over ItemRow and
// a fifth, "状态", where a generation run shows where each row stands.

#include <QAbstractTableModel>
#include <vector>

#include "model/item_row.h"

namespace plexomar::ui {

class ItemListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  const std::vector<ItemRow>& Rows() const { return rows_; }
  void Append(const std::vector<ItemRow>& rows);
  void Replace(std::vector<ItemRow> rows);
  void Clear() { Replace({}); }
  /// Removes the rows at these indexes (the selected rows themselves).
  void RemoveRows(const std::vector<std::size_t>& indexes);
  /// The status column's text of row (ignored outside the rows).
  void SetStatus(int row, const QString& text);
  /// While a run is paused the rows it is working on say so.
  void SetPaused(bool paused);
  QString Status(int row) const;

  static constexpr int kStatusColumn = 4;

 signals:
  /// After every change of the number of rows.
  void CountChanged(int count);

 private:
  std::vector<ItemRow> rows_;
  std::vector<QString> statuses_;  // one per row; the list file never holds them
  bool paused_ = false;
};

}  // namespace plexomar::ui
