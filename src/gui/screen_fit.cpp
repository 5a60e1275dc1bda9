/*
 * Sizes and centres a window on the screen it will appear on, leaving room for the frame that the
 * window manager adds.
 */
#include "gui/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace plexomar::ui {

QRect AvailableArea(const QWidget* window) {
  const QWidget* anchor = window->parentWidget() ? window->parentWidget()->window() : window;
  QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

QRect FittedGeometry(const QRect& area, QSize wanted, QSize minimum) {
  const QSize room = area.size() - kWindowFrame;
  // The minimum is itself cut to the room, so the area wins over it. On a 1024 x 600 area the room
  // is 1008 x 552, and a wish of 1100 x 500 becomes 1008 x 500, placed at offset 0, 26.
  const QSize size = wanted.boundedTo(room).expandedTo(minimum.boundedTo(room));
  return QRect(QPoint(area.x() + (area.width() - size.width() - kWindowFrame.width()) / 2,
                      area.y() + (area.height() - size.height() - kWindowFrame.height()) / 2),
               size);
}

void FitToScreen(QWidget* window, QSize wanted) {
  const QRect area = AvailableArea(window);
  if (area.isEmpty()) {
    window->resize(wanted);
    return;
  }
  const QRect place = FittedGeometry(area, wanted, window->minimumSize());
  window->resize(place.size());
  window->move(place.topLeft());
}

}  // namespace plexomar::ui
