/*
 * Checks what choosing a top bar item does to the main window (page, banner, address label, hint
 * and collection mode) and the ways to leave the program. A click on the bar and a direct call of
 * SelectTopBarItem lead to the same change. Leaving goes through a modal confirmation that blocks
 * its caller, so its answer is queued before the step that opens it. quitCodes_ records a
 * confirmed exit, so the test can go on after it.
 */
#include <QCloseEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "gui/address_box.h"
#include "gui/banner_panel.h"
#include "gui/top_bar.h"
#include "shell_fixture.h"

namespace plexomar::ui::test {
namespace {

TEST_F(ShellTest, StartsOnTheStartPageWithoutMode) {
  auto& w = window();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Plexomar V2.19"));
  EXPECT_EQ(w.width(), 703);
  EXPECT_EQ(w.pages()->currentIndex(), 0);
  // isVisibleTo asks whether the tab bar would show if the window did, so the check also works
  // while the window is hidden.
  EXPECT_FALSE(w.pages()->tabBar()->isVisibleTo(&w));
  EXPECT_EQ(w.collectionMode(), CollectionMode::None);
  EXPECT_EQ(Find<QLabel>("versionLabel")->text(), QStringLiteral("版本号：V2.19"));
  auto* bar = w.topBar();
  ASSERT_EQ(bar->ItemCount(), 8);
  const char* captions[] = {"开始页面", "单个采集", "列表采集", "店铺采集",
                            "下载配置", "货源监控", "使用帮助", "退出系统"};
  // Bar items count from 1, the captions array from 0.
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(bar->Caption(i), QString::fromUtf8(captions[i - 1]));
    EXPECT_EQ(bar->ItemRect(i).size(), QSize(65, 58));
  }
  // A separator follows item 5: item 6 starts further right than the item width alone.
  EXPECT_GT(bar->ItemRect(6).left() - bar->ItemRect(5).left(), 65);
  // The lowest byte is red: 0x1847B3 splits into blue 0x18, green 0x47 and red 0xB3.
  EXPECT_EQ(TopBar::FromColorRef(0x1847B3), QColor(0xB3, 0x47, 0x18));
}

TEST_F(ShellTest, BarItemsSetBannerPageLabelAndMode) {
  struct Case {
    int index;
    int page;
    const char* banner;
    const char* label;  // nullptr: unchanged
    CollectionMode mode;
  };
  // The order matters, as all cases run on one window. Items 5, 6, 7 and 1 set no mode of their
  // own, so they expect the Shop mode and the label that item 4 left behind.
  const Case cases[] = {
      {2, 1, "【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个",
       "宝贝地址：", CollectionMode::Item},
      {3, 1, "【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集",
       "列表地址：", CollectionMode::List},
      {4, 1, "【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集",
       "店铺地址：", CollectionMode::Shop},
      {5, 2, "可以对采集的一些信息进行设置", nullptr, CollectionMode::Shop},
      {6, 4, "已生成的宝贝在 1688 的价格、库存和上下架，有变化的生成更新数据包", nullptr,
       CollectionMode::Shop},
      {7, 3, "", nullptr, CollectionMode::Shop},
      {1, 0, "", nullptr, CollectionMode::Shop},
  };
  auto& w = window();
  auto* banner = Find<BannerPanel>("bannerPanel");
  auto* label = Find<QLabel>("addressLabel");
  QString lastLabel = label->text();
  qint64 lastPicture = banner->pictureKey();
  for (const auto& c : cases) {
    w.SelectTopBarItem(c.index);
    EXPECT_EQ(w.pages()->currentIndex(), c.page) << c.index;
    EXPECT_EQ(Find<QLabel>("bannerText")->text(), QString::fromUtf8(c.banner)) << c.index;
    if (c.label) lastLabel = QString::fromUtf8(c.label);
    EXPECT_EQ(label->text(), lastLabel) << c.index;
    EXPECT_EQ(w.collectionMode(), c.mode) << c.index;
    // Compared with the picture of the case before, so items 2, 3 and 4 need different pictures
    // although they share page 1.
    EXPECT_NE(banner->pictureKey(), lastPicture) << c.index;
    lastPicture = banner->pictureKey();
  }
  int page = w.pages()->currentIndex();
  // Items run from 1 to 8, so these three are out of range and must be ignored. 8 is left out
  // because it opens the exit confirmation.
  for (int index : {0, 9, -1}) w.SelectTopBarItem(index);
  EXPECT_EQ(w.pages()->currentIndex(), page);
}

TEST_F(ShellTest, HintOnlyWhenTheModeChanges) {
  auto& w = window();
  auto* box = Find<AddressBox>("addressBox");
  w.SelectTopBarItem(2);
  EXPECT_EQ(box->text(), QStringLiteral("请输入宝贝地址"));
  // Choosing item 2 again keeps the mode, so the typed address must not be overwritten by the
  // hint.
  box->setText(QStringLiteral("https://detail.1688.com/offer/1.html"));
  w.SelectTopBarItem(2);
  EXPECT_EQ(box->text(), QStringLiteral("https://detail.1688.com/offer/1.html"));
  w.SelectTopBarItem(3);
  EXPECT_EQ(box->text(), QStringLiteral("请输入列表地址"));
  box->setText(QStringLiteral("typed"));
  w.SelectTopBarItem(5);  // the settings page leaves the mode as it was
  w.SelectTopBarItem(3);
  EXPECT_EQ(box->text(), QStringLiteral("typed"));
}

TEST_F(ShellTest, BarClickReachesSelectTopBarItem) {
  auto& w = window();
  auto* bar = w.topBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->ItemRect(4).center());
  EXPECT_EQ(w.collectionMode(), CollectionMode::Shop);
  EXPECT_EQ(bar->CurrentItem(), 4);
  // Five pixels from the right edge lies beyond the last item; such a click must keep item 4
  // current.
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 5, 5));  // no item there
  EXPECT_EQ(bar->CurrentItem(), 4);
}

TEST_F(ShellTest, AddressBoxHintBehaviour) {
  auto& w = window();
  auto* box = Find<AddressBox>("addressBox");
  // Sends the event straight to the box, so the test does not depend on the box really having the
  // focus.
  auto focusOut = [box] {
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(box, &out);
  };
  // No mode yet: an emptied box stays empty.
  box->clear();
  focusOut();
  EXPECT_EQ(box->text(), QString());

  w.SelectTopBarItem(4);
  // The box holds the shop hint now. A click removes it to make room for typing, and leaving the
  // box empty puts it back.
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(box->text(), QString());
  focusOut();
  EXPECT_EQ(box->text(), QStringLiteral("请输入店铺地址"));

  box->setText(QStringLiteral("https://shop.example/"));
  // An address the user typed is kept and selected whole, so the next key replaces it.
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(box->text(), QStringLiteral("https://shop.example/"));
  EXPECT_EQ(box->selectedText(), box->text());
  focusOut();
  EXPECT_EQ(box->text(), QStringLiteral("https://shop.example/"));

  w.SelectTopBarItem(2);  // "请输入宝贝地址" is a hint in any mode
  // This is the hint of the list mode while the item mode is on; the click has to clear it all the
  // same.
  box->setText(QStringLiteral("请输入列表地址"));
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(box->text(), QString());
}

TEST_F(ShellTest, ExitItemCancelledChangesNothing) {
  auto& w = window();
  // Gives the window a page, mode and banner that differ from those at start, so a change made by
  // the cancelled exit would be noticed.
  w.SelectTopBarItem(3);
  QString banner = Find<QLabel>("bannerText")->text();
  AnswerNextDialog("cancelButton");
  w.SelectTopBarItem(8);
  EXPECT_TRUE(quitCodes_.empty());
  EXPECT_EQ(w.pages()->currentIndex(), 1);
  EXPECT_EQ(w.collectionMode(), CollectionMode::List);
  EXPECT_EQ(Find<QLabel>("bannerText")->text(), banner);

  AnswerNextDialog("exitButton");
  w.SelectTopBarItem(8);
  EXPECT_EQ(quitCodes_, std::vector<int>{0});
}

TEST_F(ShellTest, ExitConfirmationLooksAsDesigned) {
  // Queued before ConfirmAndExit, whose dialog blocks; the checks run in the dialog's event loop,
  // and closing it at the end lets the call return.
  QTimer::singleShot(0, [] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->windowTitle(), QStringLiteral("退出程序？"));
    EXPECT_EQ(modal->size(), QSize(273, 163));
    EXPECT_EQ(modal->findChild<QLabel*>(QStringLiteral("exitQuestion"))->text(),
              QStringLiteral("你是否确定退出程序！"));
    EXPECT_EQ(modal->findChild<QPushButton*>(QStringLiteral("exitButton"))->text(),
              QStringLiteral("确定"));
    EXPECT_EQ(modal->findChild<QPushButton*>(QStringLiteral("cancelButton"))->text(),
              QStringLiteral("取消"));
    modal->close();  // the close button acts like "取消"
  });
  window().ConfirmAndExit();
  EXPECT_TRUE(quitCodes_.empty());
}

TEST_F(ShellTest, SystemMenuExitAsksFirst) {
  auto* menu = window().systemMenu();
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->objectName(), QStringLiteral("trayMenu"));
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("退出程序"));
  // Must come before the trigger, which returns only once the dialog is answered.
  AnswerNextDialog("exitButton");
  menu->actions()[0]->trigger();  // the main window is hidden: the confirmation stands alone
  EXPECT_EQ(quitCodes_, std::vector<int>{0});
}

TEST_F(ShellTest, CloseWithoutNotificationAreaAsksToExit) {
  auto& w = window();
  // The rest holds only for a window without a tray icon, so the test stops here if there is one.
  ASSERT_EQ(w.trayIcon(), nullptr);  // offscreen: no notification area
  w.show();
  AnswerNextDialog("cancelButton");
  // The confirmation opens inside close(). After cancel the window has to refuse the close and
  // stay visible.
  w.close();
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(quitCodes_.empty());
  AnswerNextDialog("exitButton");
  w.close();
  // Exactly one entry: the first, cancelled close added none.
  EXPECT_EQ(quitCodes_, std::vector<int>{0});
}

}  // namespace
}  // namespace plexomar::ui::test
