#include "gui/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace plexomar::ui {
namespace {
// Room for the title bar and borders, which the window has only once shown.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 48;
}  // namespace

QRect FittedGeometry(const QRect& area, QSize wanted, QSize minimum) {
  const QSize room(area.width() - kFrameWidth, area.height() - kFrameHeight);
  const QSize size = wanted.boundedTo(room).expandedTo(minimum.boundedTo(room));
  return QRect(QPoint(area.x() + (area.width() - size.width() - kFrameWidth) / 2,
                      area.y() + (area.height() - size.height() - kFrameHeight) / 2),
               size);
}

void FitToScreen(QWidget* window, QSize wanted) {
  QWidget* anchor = window->parentWidget() ? window->parentWidget()->window() : window;
  QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
  if (!screen) {
    window->resize(wanted);
    return;
  }
  const QRect place = FittedGeometry(screen->availableGeometry(), wanted, window->minimumSize());
  window->resize(place.size());
  window->move(place.topLeft());
}

}  // namespace plexomar::ui
