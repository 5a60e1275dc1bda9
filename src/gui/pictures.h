#pragma once
// The program's pictures, all painted here: the banner pictures, the icons of
// the navigation bar, the splash picture, the program/tray icon and the
// question picture of the exit confirmation.

#include <QIcon>
#include <QPixmap>

namespace plexomar::ui {

enum class BannerPicture { Start = 1, Single, List, Shop, Settings, Help, Watch = 8 };

/// A banner background of the given size for one navigation item.
QPixmap PaintBanner(BannerPicture which, QSize size);
/// The icon of a navigation item (its glyph 1 to 8), white line art on transparency.
QPixmap PaintBarIcon(int index, int side);
/// The splash picture, 460 x 280.
QPixmap PaintSplash();
/// The program's icon (window and tray).
QIcon ProgramIcon();
/// A round question sign for the exit confirmation.
QPixmap PaintQuestion(int side);

}  // namespace plexomar::ui
