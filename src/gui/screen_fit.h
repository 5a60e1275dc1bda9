#pragma once
// Window sizes from the screen the window will show on: the size a window was
// designed for is a wish, the screen's available area (less the frame the
// window manager adds) is the limit, at any scale factor.

#include <QRect>
#include <QSize>

class QWidget;

namespace plexomar::ui {

/// Room for a window manager's title bar and borders, which a window has only
/// once shown: a window no smaller than its area less this always fits.
inline constexpr QSize kWindowFrame(16, 48);

/// The available area of the screen window shows on (its parent's, else the
/// primary screen's); empty without a screen.
QRect AvailableArea(const QWidget* window);

/// Where a window of the wanted size (never below minimum, unless the area is
/// smaller still) goes on a screen's available area: centred, its frame
/// included.
QRect FittedGeometry(const QRect& area, QSize wanted, QSize minimum);

/// Resizes window to wanted, or to what the available area of its screen (its
/// parent's, else the primary) holds, and centres it on that area.
void FitToScreen(QWidget* window, QSize wanted);

}  // namespace plexomar::ui
