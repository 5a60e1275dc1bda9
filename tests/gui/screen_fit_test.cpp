// Browser windows sized from the screen: what a 1366 × 768 screen (less a
// 40-pixel task bar) leaves at 100, 125 and 150 %, and a larger screen.
#include "gui/screen_fit.h"

#include <gtest/gtest.h>

namespace plexomar::ui {
namespace {

TEST(ScreenFit, WindowsStayOnTheAvailableArea) {
  struct Case {
    const char* screen;
    QRect area;  // the available area in the window's own (scaled) pixels
    QSize wanted;
    QSize expected;
  };
  const QSize verification(1200, 900);
  const Case cases[] = {
      {"1366x768 at 100 %", QRect(0, 0, 1366, 728), verification, QSize(1200, 680)},
      {"1366x768 at 125 %", QRect(0, 0, 1093, 582), verification, QSize(1077, 534)},
      {"1366x768 at 150 %", QRect(0, 0, 911, 485), verification, QSize(895, 437)},
      {"2560x1440 at 100 %", QRect(0, 0, 2560, 1400), verification, verification},
      {"a second screen to the right", QRect(1920, 0, 1440, 900), QSize(800, 640), QSize(800, 640)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    const QRect place = FittedGeometry(c.area, c.wanted, QSize(360, 300));
    EXPECT_EQ(place.size(), c.expected);
    // With its frame (title bar, borders) on the area.
    EXPECT_TRUE(c.area.contains(place.adjusted(0, 0, 16, 48)))
        << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
  }
  // The smallest size gives way only to a screen smaller still.
  EXPECT_EQ(FittedGeometry(QRect(0, 0, 1366, 728), QSize(200, 100), QSize(360, 300)).size(),
            QSize(200, 100).expandedTo(QSize(360, 300)));
  EXPECT_EQ(FittedGeometry(QRect(0, 0, 300, 250), QSize(800, 640), QSize(360, 300)).size(),
            QSize(284, 202));
}

}  // namespace
}  // namespace plexomar::ui
