// Windows on the screens users have. FittedGeometry: browser windows sized
// from a screen's available area. Every window on the small screens: each
// screen runs in a process of its own (Qt reads the screen and its scale once,
// at start), which shows the real windows there and checks that each fits the
// available area, can be made that small, and lays out nothing smaller than
// it needs (what does not fit scrolls).
#include "gui/screen_fit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <functional>
#include <memory>
#include <string>

#include "collect/page_range.h"
#include "gui/aux_windows.h"
#include "gui/completion_window.h"
#include "gui/main_window.h"
#include "gui/page_range_window.h"
#include "gui/settings_page.h"
#include "gui/sign_in_browser.h"
#include "gui/verification_browser.h"
#include "support/test_support.h"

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

// ---- Every window on one screen (the child process) ----

// The screen as the child process sees it; empty in the parent.
QByteArray ChildScreen() { return qgetenv("PLEXOMAR_FIT_SCREEN"); }

QString Describe(const QWidget* w) {
  QString name = w->objectName();
  if (name.isEmpty()) name = QString::fromUtf8(w->metaObject()->className());
  const QWidget* parent = w->parentWidget();
  return parent ? Describe(parent) + QStringLiteral(" > ") + name : name;
}

// Every shown widget is at least as large as its layout needs: smaller, and
// its controls overlap or are cut off. A layout that does not fit belongs in a
// scroll area, which gives it its room.
void ExpectNothingSqueezed(QWidget* window) {
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (QWidget* w : widgets) {
    if (!w->isVisible() || !w->layout()) continue;
    QLayout* layout = w->layout();
    const QSize needed = layout->totalMinimumSize();
    int neededHeight = needed.height();
    // Wrapped texts need their height at the width they were given.
    if (layout->hasHeightForWidth()) neededHeight = layout->totalHeightForWidth(w->width());
    EXPECT_GE(w->width(), needed.width()) << Describe(w).toStdString();
    EXPECT_GE(w->height(), std::min(neededHeight, layout->totalMaximumSize().height()))
        << Describe(w).toStdString() << " at width " << w->width();
  }
  // A page of controls scrolls up and down only: one that needs sideways
  // scrolling hides half of every row. At 100 % a window of the designed size
  // holds every page whole.
  const bool designedScale = qgetenv("QT_SCALE_FACTOR") == "1";
  for (QScrollArea* area : window->findChildren<QScrollArea*>()) {
    if (!area->isVisible()) continue;
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << Describe(area).toStdString();
    if (designedScale && area->objectName() != QStringLiteral("completionDetails")) {
      EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << Describe(area).toStdString();
    }
  }
}

// The window with its frame lies on the available area, and can be made small
// enough for that area under any usual frame; its contents fit it.
void ExpectFits(QWidget* window) {
  SCOPED_TRACE(Describe(window).toStdString());
  const QRect area = window->screen()->availableGeometry();
  const QSize smallest = window->minimumSize().expandedTo(window->minimumSizeHint());
  EXPECT_LE(smallest.width() + kWindowFrame.width(), area.width());
  EXPECT_LE(smallest.height() + kWindowFrame.height(), area.height());
  const QRect framed = window->frameGeometry();
  EXPECT_TRUE(area.contains(framed))
      << "window " << framed.x() << "," << framed.y() << " " << framed.width() << "x"
      << framed.height() << " on " << area.width() << "x" << area.height();
  ExpectNothingSqueezed(window);
}

void Settle() {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// PLEXOMAR_SCREENSHOT_DIR=DIR keeps a picture of each window, to look at.
void Snapshot(QWidget* window, const QString& name) {
  const QByteArray dir = qgetenv("PLEXOMAR_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  window->grab().save(QString::fromUtf8(dir) + "/" + QString::fromUtf8(ChildScreen()) + "_" + name +
                      ".png");
}

class OnThisScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ChildScreen().isEmpty()) GTEST_SKIP() << "runs in the screens' own processes";
    window_ = std::make_unique<MainWindow>();
    window_->StartUp();
    Settle();
  }
  MainWindow& window() { return *window_; }
  std::unique_ptr<MainWindow> window_;
};

// Each page of the main window, as the navigation bar opens it, each tab of
// the settings page.
TEST_F(OnThisScreen, MainWindowOnEveryPage) {
  const std::pair<int, const char*> barItems[] = {
      {1, "start"}, {4, "shop"}, {5, "settings"}, {6, "watch"}, {7, "help"}};
  auto* settingsTabs = window().settingsPage()->findChild<QTabWidget*>(QStringLiteral("选择夹2"));
  ASSERT_NE(settingsTabs, nullptr);
  QTabWidget* pages = window().pages();
  for (const auto& [item, page] : barItems) {
    window().SelectTopBarItem(item);
    const bool settings = pages->currentWidget() == window().settingsPage();
    for (int tab = 0; tab < (settings ? settingsTabs->count() : 1); ++tab) {
      if (settings) settingsTabs->setCurrentIndex(tab);
      Settle();
      const QString name =
          QString::fromUtf8(page) + (settings ? "_" + QString::number(tab + 1) : "");
      SCOPED_TRACE(name.toStdString());
      ExpectFits(&window());
      // The status bar and the page's bottom are on the screen, not under it.
      EXPECT_GE(window().centralWidget()->height(), pages->geometry().bottom());
      Snapshot(&window(), name);
    }
  }
}

RunTotals LongRunTotals() {
  RunTotals totals;
  totals.total = 4321;
  totals.successes = 4000;
  totals.failures = 300;
  totals.skipped = 21;
  totals.packageWritten = true;
  const std::string folder = "/home/someone/桌面/Plexomar生成数据包/女装连衣裙夏季新款韩版宽松显瘦";
  totals.packagePath = folder + "/数据包.csv";
  for (int i = 1; i <= 5; ++i)
    totals.packages.push_back({folder + "/数据包" + (i > 1 ? "_" + std::to_string(i) : "") + ".csv",
                               i < 5 ? 1000 : 321, true});
  // More reasons than a screen at 150 % shows: the details scroll.
  for (const char* reason : {"宝贝已下架", "验证未通过，已跳过", "页面读取超时", "找不到类目",
                             "图片下载失败", "宝贝页面无法识别", "网络连接失败", "价格为空"})
    for (const char* status : {"", "（HTTP 502）"})
      totals.failureReasons.emplace_back(std::string(reason) + status, 37);
  for (const char* warning : {"没有类目", "去掉了一个销售属性", "SKU 的值不在类目属性中",
                              "描述没有读到", "图片过大，已压缩"})
    totals.warnings.emplace_back(warning, 12);
  return totals;
}

// The small windows, at their fullest.
TEST_F(OnThisScreen, SmallWindows) {
  struct Case {
    const char* name;
    std::function<QWidget*(MainWindow&)> open;
  };
  std::unique_ptr<PageRangeWindow> range;
  std::unique_ptr<ExitConfirmation> exit;
  std::unique_ptr<QDialog> browser;
  const QUrl page(QStringLiteral("data:text/html,<p>1688</p>"));
  const Case cases[] = {
      {"completion",
       [](MainWindow& w) -> QWidget* { return ShowCompletionWindow(LongRunTotals(), &w); }},
      {"page_range",
       [&](MainWindow& w) -> QWidget* {
         range = std::make_unique<PageRangeWindow>(145, &w);
         range->fromBox()->setText(QStringLiteral("200"));
         range->Confirm();  // its complaint shows
         range->show();
         return range.get();
       }},
      // The browsers an add or a run opens.
      {"sign_in",
       [&](MainWindow& w) -> QWidget* {
         browser = std::make_unique<SignInBrowser>(page, &w);
         browser->show();
         return browser.get();
       }},
      {"verification",
       [&](MainWindow& w) -> QWidget* {
         auto* check = new VerificationBrowser(page, &w);
         check->OfferSkip();
         browser.reset(check);
         browser->show();
         return browser.get();
       }},
      {"exit",
       [&](MainWindow& w) -> QWidget* {
         exit = std::make_unique<ExitConfirmation>(&w, 3000);
         exit->show();
         return exit.get();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* shown = c.open(window());
    Settle();
    ExpectFits(shown);
    Snapshot(shown, QString::fromUtf8(c.name));
    shown->close();
  }
}

// ---- The screens (the parent process) ----

struct Screen {
  const char* name;
  QSize pixels;
  int taskBar;  // in pixels of the screen
  const char* scale;
};

const Screen kScreens[] = {
    {"1440x900_150", QSize(1440, 900), 60, "1.5"},
    {"1366x768_125", QSize(1366, 768), 50, "1.25"},
    {"1366x768_150", QSize(1366, 768), 60, "1.5"},
    {"1366x768_100", QSize(1366, 768), 40, "1"},
};

TEST(ScreenFit, EveryWindowOnTheSmallScreens) {
  if (!ChildScreen().isEmpty()) GTEST_SKIP() << "a screen's own process";
  const plexomar::test::TempDir folder;
  for (const Screen& s : kScreens) {
    SCOPED_TRACE(s.name);
    // The offscreen platform's screen of this size, less the task bar.
    const std::string config = (folder.path() / (std::string(s.name) + ".json")).string();
    plexomar::test::WriteFileBytes(
        config, "{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": " +
                    std::to_string(s.pixels.width()) +
                    ", \"height\": " + std::to_string(s.pixels.height() - s.taskBar) +
                    ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               QStringLiteral("offscreen:configfile=") + QString::fromStdString(config));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromUtf8(s.scale));
    env.insert(QStringLiteral("PLEXOMAR_FIT_SCREEN"), QString::fromUtf8(s.name));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=OnThisScreen.*")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 2 tests")) << output.toStdString();
  }
}

}  // namespace
}  // namespace plexomar::ui
