/*
 * Sets the column widths of a tree view, stores the ones the user drags and gives column 0 the
 * room left over. The constructor applies stored or default widths before it listens to the
 * header. From then on a drag runs through OnSectionResized to Save and Fit, while a viewport
 * resize leads to Fit alone. adjusting_ marks widths set by this class, so they are not taken for
 * the user's.
 */
#include "gui/list_columns.h"

#include <QEvent>
#include <QHeaderView>
#include <QSettings>
#include <QStringList>
#include <QTreeView>
#include <algorithm>

#include "model/file_bytes.h"

namespace plexomar::ui {
namespace {

const QString kKey = QStringLiteral("list/columns");

}  // namespace

ListColumns::ListColumns(QTreeView* view, QString file)
    : QObject(view), view_(view), file_(std::move(file)) {
  QHeaderView* header = view_->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setMinimumSectionSize(header->fontMetrics().horizontalAdvance(QStringLiteral("ID")) + 16);
  Load();
  adjusting_ = true;
  // Stored widths "0,90,0" give column 1 its 90 pixels; column 2 with its 0 and column 3 with no
  // entry get their defaults.
  for (int c = 1; c < header->count(); ++c)
    view_->setColumnWidth(
        c, c < static_cast<int>(saved_.size()) && saved_[c] > 0 ? saved_[c] : DefaultWidth(c));
  adjusting_ = false;
  connect(header, &QHeaderView::sectionResized, this, &ListColumns::OnSectionResized);
  // A column added later (by a model change) gets its default width as well.
  connect(header, &QHeaderView::sectionCountChanged, this, [this](int oldCount, int newCount) {
    adjusting_ = true;
    for (int c = std::max(oldCount, 1); c < newCount; ++c)
      view_->setColumnWidth(c, DefaultWidth(c));
    adjusting_ = false;
    Fit();
  });
  view_->viewport()->installEventFilter(this);
}

int ListColumns::DefaultWidth(int column) const {
  const QFontMetrics fm = view_->header()->fontMetrics();
  const int pad = 18;
  switch (column) {
    case 1:  // price: "12345.00"
      return fm.horizontalAdvance(QStringLiteral("12345.00")) + pad;
    case 2:  // the item's address: its start is the same for every item
      return fm.horizontalAdvance(QStringLiteral("https://detail.1688.c")) + pad;
    case 3:  // the 12-digit offer id
      return fm.horizontalAdvance(QStringLiteral("000000000000")) + pad;
    default:
      return fm.horizontalAdvance(QStringLiteral("失败：无法读取宝贝")) + pad;
  }
}

void ListColumns::Fit() {
  QHeaderView* header = view_->header();
  if (header->count() == 0) return;
  int others = 0;
  for (int c = 1; c < header->count(); ++c)
    if (!header->isSectionHidden(c)) others += header->sectionSize(c);
  const int minimum =
      header->fontMetrics().horizontalAdvance(QStringLiteral("宝贝名称宝贝名称宝贝"));
  adjusting_ = true;
  // With a viewport of 600 and others at 450, the name column gets 150. If that is below the
  // minimum, the minimum wins and the columns are wider than the viewport.
  view_->setColumnWidth(0, std::max(minimum, view_->viewport()->width() - others));
  adjusting_ = false;
}

bool ListColumns::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_->viewport() && event->type() == QEvent::Resize) Fit();
  return QObject::eventFilter(watched, event);
}

void ListColumns::OnSectionResized(int column, int, int newSize) {
  // setColumnWidth emits sectionResized at once, so Fit's own change comes back here and must
  // stop.
  if (adjusting_) return;
  if (column > 0) {
    // Skipped columns are filled with 0, meaning no user width. Column 0 is never recorded: Fit
    // below sets it again after a drag.
    if (static_cast<int>(saved_.size()) <= column) saved_.resize(column + 1, 0);
    saved_[column] = newSize;
    Save();
  }
  Fit();
}

void ListColumns::Load() {
  // The widths file is read by Qt, which would wait on a pipe in its place.
  if (file_.isEmpty() || !SettingsFileProblem(file_.toStdString()).empty()) return;
  QSettings settings(file_, QSettings::IniFormat);
  const QStringList widths = settings.value(kKey).toString().split(QLatin1Char(','));
  // toInt gives 0 for text that is no number, which selects the default width: "0,90,abc,5000"
  // loads as 0, 90, 0, 2000.
  for (const QString& w : widths) saved_.push_back(std::clamp(w.toInt(), 0, 2000));
}

void ListColumns::Save() const {
  if (file_.isEmpty() || !SettingsFileProblem(file_.toStdString()).empty()) return;
  QStringList widths;
  for (int w : saved_) widths << QString::number(w);
  QSettings settings(file_, QSettings::IniFormat);
  settings.setValue(kKey, widths.join(QLatin1Char(',')));
}

}  // namespace plexomar::ui
