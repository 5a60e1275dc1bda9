/*
 * Swaps a hint, held as real text and recognised by comparison with fixed strings, in and out of a
 * line edit.
 */
#include "gui/address_box.h"

#include <QMouseEvent>

namespace plexomar::ui {

AddressBox::AddressBox(QWidget* parent) : QLineEdit(parent) {}

bool AddressBox::IsHint(const QString& text) {
  return text == QStringLiteral("请输入宝贝地址") || text == QStringLiteral("请输入列表地址") ||
         text == QStringLiteral("请输入店铺地址");
}

void AddressBox::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && IsHint(text())) clear();
  QLineEdit::mousePressEvent(e);
}

void AddressBox::mouseReleaseEvent(QMouseEvent* e) {
  QLineEdit::mouseReleaseEvent(e);
  // Comes after the base handler, so a selection made by dragging also widens to the whole text.
  if (e->button() == Qt::LeftButton) selectAll();
}

void AddressBox::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // Without a hint source the box stays empty.
  if (text().isEmpty() && hint_) setText(hint_());
}

}  // namespace plexomar::ui
