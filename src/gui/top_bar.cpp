/*
 * Paints a bar of equally sized icon buttons with the program's name at its right end, and reports
 * clicks. Items are numbered from 1, so 0 can mean "none" for the hovered and pressed item.
 * ItemRect is the single source of geometry: painting and hit testing both use it, so what is
 * drawn and what can be clicked agree. The mouse handlers only change state and ask for a repaint.
 */
#include "gui/top_bar.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace plexomar::ui {
namespace {
constexpr int kLeftMargin = 6;
constexpr int kSeparatorWidth = 9;
}  // namespace

TopBar::TopBar(QWidget* parent) : QWidget(parent), backColor_(FromColorRef(0x1847B3)) {
  setObjectName(QStringLiteral("TopBar"));
  // Without tracking, move events come only while a button is held, and hovering would not show.
  setMouseTracking(true);
  // Qt no longer clears the background, so paintEvent must cover the whole widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Red is in the lowest byte: 0x1847B3 gives red 0xB3 (179), green 0x47 (71) and blue 0x18 (24).
QColor TopBar::FromColorRef(unsigned colorRef) {
  return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

void TopBar::SetLayout(QSize itemSize, unsigned itemColorRef, unsigned backColorRef) {
  itemSize_ = itemSize;
  itemColor_ = FromColorRef(itemColorRef);
  backColor_ = FromColorRef(backColorRef);
  update();
}

void TopBar::AddItem(const QString& caption, const QPixmap& icon) {
  items_.push_back({caption, icon});
  update();
}

void TopBar::AddSeparatorAfter(int index) {
  separatorsAfter_.push_back(index);
  update();
}

void TopBar::SetCurrentItem(int index) {
  current_ = index;
  update();
}

QString TopBar::Caption(int index) const {
  if (index < 1 || index > ItemCount()) return {};
  return items_[index - 1].caption;
}

// Walks over the items to the left. With items 60 wide and a separator after item 1, item 1 starts
// at 6 and item 2 at 6 + 60 + 9 = 75.
QRect TopBar::ItemRect(int index) const {
  if (index < 1 || index > ItemCount()) return {};
  int x = kLeftMargin;
  for (int i = 1; i < index; ++i) {
    x += itemSize_.width();
    for (int s : separatorsAfter_)
      if (s == i) x += kSeparatorWidth;
  }
  int y = (height() - itemSize_.height()) / 2;
  return QRect(QPoint(x, y), itemSize_);
}

int TopBar::ItemAt(QPoint pos) const {
  for (int i = 1; i <= ItemCount(); ++i)
    if (ItemRect(i).contains(pos)) return i;
  return 0;
}

void TopBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, backColor_.lighter(125));
  g.setColorAt(0.55, backColor_);
  g.setColorAt(1, backColor_.darker(125));
  p.fillRect(rect(), g);
  p.setPen(QColor(255, 255, 255, 40));
  p.drawLine(0, 0, width(), 0);

  QFont font = p.font();
  font.setPixelSize(12);
  p.setFont(font);
  for (int i = 1; i <= ItemCount(); ++i) {
    QRect r = ItemRect(i);
    if (i == current_ || i == hover_ || i == pressed_) {
      // Pressed outranks current and current outranks hovered when an item is several at once.
      int alpha = i == pressed_ ? 90 : i == current_ ? 70 : 40;
      p.setPen(QColor(255, 255, 255, alpha + 40));
      p.setBrush(QColor(255, 255, 255, alpha));
      p.drawRoundedRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
    }
    const auto& item = items_[i - 1];
    QRect iconRect(r.center().x() - 16, r.top() + 4, 32, 32);
    p.drawPixmap(iconRect, item.icon);
    p.setPen(itemColor_);
    p.drawText(QRect(r.left(), r.bottom() - 19, r.width(), 18), Qt::AlignCenter, item.caption);
    for (int s : separatorsAfter_) {
      if (s != i) continue;
      // Centres the two lines in the gap. For an item from 6 to 65 the gap is 66 to 74, and the
      // dark line falls on 70 with the light one beside it.
      int x = r.right() + kSeparatorWidth / 2 + 1;
      p.setPen(QColor(0, 0, 0, 60));
      p.drawLine(x, r.top() + 6, x, r.bottom() - 6);
      p.setPen(QColor(255, 255, 255, 90));
      p.drawLine(x + 1, r.top() + 6, x + 1, r.bottom() - 6);
    }
  }
  // The program's name at the free right end of the bar.
  QRect last = ItemRect(ItemCount());
  // The bar's host is wider than the window; keep the name inside the visible part.
  int visibleRight = std::min(width(), window()->width() - mapTo(window(), QPoint(0, 0)).x());
  QRect free(last.right() + 10, 0, visibleRight - last.right() - 24, height());
  // In a narrow window the name is left out rather than squeezed against the items.
  if (free.width() > 120) {
    QFont big = p.font();
    big.setPixelSize(26);
    big.setBold(true);
    p.setFont(big);
    p.setPen(QColor(255, 255, 255, 235));
    p.drawText(free.adjusted(0, 0, 0, -14), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Plexomar"));
    QFont small = p.font();
    small.setPixelSize(11);
    small.setBold(false);
    p.setFont(small);
    p.setPen(QColor(255, 255, 255, 190));
    p.drawText(free.adjusted(0, 30, 0, 0), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("1688 宝贝复制助手"));
  }
}

void TopBar::mouseMoveEvent(QMouseEvent* e) {
  int at = ItemAt(e->position().toPoint());
  if (at != hover_) {
    hover_ = at;
    update();
  }
}

void TopBar::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  pressed_ = ItemAt(e->position().toPoint());
  update();
}

// A click needs press and release on the same item, so dragging off cancels it. pressed_ is
// cleared before the callback, which therefore runs with the bar already back in its normal state.
void TopBar::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  int at = ItemAt(e->position().toPoint());
  int was = pressed_;
  pressed_ = 0;
  update();
  if (at != 0 && at == was && onClick_) onClick_(at);
}

void TopBar::leaveEvent(QEvent*) {
  hover_ = 0;
  update();
}

}  // namespace plexomar::ui
