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

void FitToScreen(QWidget* window, QSize wanted) {
  QWidget* anchor = window->parentWidget() ? window->parentWidget()->window() : window;
  QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
  if (!screen) {
    window->resize(wanted);
    return;
  }
  const QRect area = screen->availableGeometry();
  const QSize room(area.width() - kFrameWidth, area.height() - kFrameHeight);
  const QSize size = wanted.boundedTo(room).expandedTo(window->minimumSize().boundedTo(room));
  window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  window->resize(size);
  window->move(area.x() + (area.width() - size.width() - kFrameWidth) / 2,
               area.y() + (area.height() - size.height() - kFrameHeight) / 2);
}

}  // namespace plexomar::ui
