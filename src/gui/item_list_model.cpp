/*
 * Holds the rows of the item list with a status text for each, and hands both to a Qt view as text
 * cells. rows_ and statuses_ run in parallel by index: a change of the number of rows updates both
 * between Qt's begin and end calls, then sends CountChanged. Changes of status or pause leave the
 * rows alone and report only status cells as changed.
 */
#include "gui/item_list_model.h"

#include "model/item_list.h"

namespace plexomar::ui {

int ItemListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ItemListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 5; }

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::EditRole) return {};
  const ItemRow& row = rows_[static_cast<std::size_t>(index.row())];
  switch (index.column()) {
    case 0:
      return QString::fromStdString(row.name);
    case 1:
      return QString::fromStdString(row.price);
    case 2:
      return QString::fromStdString(row.address);
    case 3:
      return QString::fromStdString(row.id);
    case kStatusColumn: {
      const QString& status = statuses_[static_cast<std::size_t>(index.row())];
      // The pause shows only in the text given to the view. The stored status stays 生成中, so code
      // that compares Status() with it works during a pause too.
      if (paused_ && status == QStringLiteral("生成中")) return QStringLiteral("生成中（已暂停）");
      return status;
    }
    default:
      return {};
  }
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* titles[] = {"名称", "价格", "宝贝地址", "ID", "状态"};
  if (section < 0 || section > kStatusColumn) return {};
  return QString::fromUtf8(titles[section]);
}

void ItemListModel::Append(const std::vector<ItemRow>& rows) {
  if (rows.empty()) return;
  int first = rowCount();
  // Qt takes the first and last new row, both inclusive: 3 rows added to 10 are announced as 10 to
  // 12.
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  rows_.insert(rows_.end(), rows.begin(), rows.end());
  // The new rows start with an empty status.
  statuses_.resize(rows_.size());
  endInsertRows();
  emit CountChanged(rowCount());
}

void ItemListModel::Replace(std::vector<ItemRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  statuses_.assign(rows_.size(), QString());
  endResetModel();
  emit CountChanged(rowCount());
}

void ItemListModel::RemoveRows(const std::vector<std::size_t>& indexes) {
  if (indexes.empty()) return;
  beginResetModel();
  // Marking first makes order and duplicates harmless: {1, 1, 7} over 4 rows drops status 1 only.
  // The rows RemoveRowsAt takes out must be the same ones, or statuses would move to other items.
  std::vector<bool> gone(rows_.size(), false);
  for (std::size_t i : indexes)
    if (i < gone.size()) gone[i] = true;
  std::vector<QString> kept;
  for (std::size_t i = 0; i < statuses_.size(); ++i)
    if (!gone[i]) kept.push_back(std::move(statuses_[i]));
  statuses_ = std::move(kept);
  RemoveRowsAt(rows_, indexes);
  endResetModel();
  emit CountChanged(rowCount());
}

}  // namespace plexomar::ui

namespace plexomar::ui {

void ItemListModel::SetStatus(int row, const QString& text) {
  if (row < 0 || row >= rowCount()) return;
  statuses_[static_cast<std::size_t>(row)] = text;
  const QModelIndex cell = index(row, kStatusColumn);
  emit dataChanged(cell, cell);
}

void ItemListModel::SetPaused(bool paused) {
  // Without rows the last index would be -1, so there is no cell to report and only the flag is
  // kept.
  if (paused == paused_ || rows_.empty()) {
    paused_ = paused;
    return;
  }
  paused_ = paused;
  emit dataChanged(index(0, kStatusColumn), index(rowCount() - 1, kStatusColumn));
}

QString ItemListModel::Status(int row) const {
  return row >= 0 && row < rowCount() ? statuses_[static_cast<std::size_t>(row)] : QString();
}

}  // namespace plexomar::ui
