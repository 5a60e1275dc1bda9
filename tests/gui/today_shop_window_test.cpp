// Today's shop through the real main window: the list page's offers come from
// the gateway answers its own library receives in the program's browser
// profile, and a risk-control refusal opens the verification browser on the
// challenge address, after which collecting goes on from the refused page.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>
#include <set>

#include "fakesite/fake_site.h"
#include "fakesite/today_shop.h"
#include "gui/address_box.h"
#include "gui/collect_controller.h"
#include "gui/collection_page.h"
#include "gui/main_window.h"
#include "gui/verification_browser.h"

namespace plexomar::ui {
namespace {

// PLEXOMAR_SCREENSHOT_DIR=DIR keeps pictures of the windows to look at.
void Snapshot(QWidget& widget, const char* name) {
  const QByteArray dir = qgetenv("PLEXOMAR_SCREENSHOT_DIR");
  if (!dir.isEmpty()) widget.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

TEST(TodayShopWindowTest, CollectsEveryOfferOnceAndContinuesAfterTheCheck) {
  fakesite::FakeSite site;
  fakesite::TodayShopOptions shop;
  shop.offers = fakesite::SampleTodayOffers(65);
  shop.categories = fakesite::SampleTodayCategories();
  shop.riskFromPage = 2;
  fakesite::AddTodayShop(site, shop);
  ASSERT_TRUE(site.Start());

  InstallSettings install;
  install.loaderPassMs = 20;
  install.itemDetail = site.BaseUrl();
  MainWindow window(install);
  CollectController* controller = CollectController::Attach(window);
  window.SelectTopBarItem(4);  // 店铺采集
  // The item host is 127.0.0.1, so the shop is addressed by name.
  window.collectionPage()->addressBox()->setText(
      QStringLiteral("http://localhost:%1/").arg(site.port()));

  QString challenge;
  QTimer pass;
  QObject::connect(&pass, &QTimer::timeout, [&] {
    auto* browser = qobject_cast<VerificationBrowser*>(QApplication::activeModalWidget());
    if (!browser) return;
    for (const auto& request : site.Requests())
      if (request.path == "/_____tmd_____/punish") challenge = QString::fromStdString(request.target);
    if (challenge.isEmpty()) return;  // the check page is still on its way
    Snapshot(*browser, "today-shop-check");
    site.PassVerification();  // the user slides the slider
    browser->findChild<QAbstractButton*>(QStringLiteral("验证完成"))->click();
  });
  pass.start(50);
  qobject_cast<QAbstractButton*>(window.Control(QStringLiteral("addToListButton")))->click();
  pass.stop();

  Snapshot(window, "today-shop-list");
  const QString log = window.collectionPage()->logBox()->toPlainText();
  EXPECT_FALSE(challenge.isEmpty()) << log.toStdString();
  EXPECT_FALSE(controller->collector().StoppedAtBlock());
  std::set<std::string> ids;
  for (const ItemRow& row : window.Rows()) ids.insert(row.id);
  EXPECT_EQ(window.RowCount(), 65) << log.toStdString();
  EXPECT_EQ(ids.size(), 65u);
  EXPECT_EQ(window.Rows().front(),
            (ItemRow{"折叠凳 1号", "10.50", site.Url("/offer/800000000001.html"), "800000000001"}));
  EXPECT_TRUE(log.contains(QStringLiteral("第 3 页读到 5 个宝贝")));
  EXPECT_TRUE(log.contains(QStringLiteral("遇到阿里验证页面，请在浏览器中完成验证：http://localhost:%1/_____tmd_____/punish")
                               .arg(site.port())));
}

TEST(TodayShopWindowTest, ListModeOnAShopHomeOffersTheShopsCategories) {
  fakesite::FakeSite site;
  fakesite::TodayShopOptions shop;
  shop.offers = fakesite::SampleTodayOffers(40);
  shop.categories = fakesite::SampleTodayCategories();
  fakesite::AddTodayShop(site, shop);
  ASSERT_TRUE(site.Start());
  InstallSettings install;
  install.loaderPassMs = 20;
  install.itemDetail = site.BaseUrl();
  MainWindow window(install);
  CollectController::Attach(window);
  window.SelectTopBarItem(3);  // 列表采集
  ASSERT_EQ(window.collectionMode(), CollectionMode::List);
  window.collectionPage()->addressBox()->setText(
      QStringLiteral("http://localhost:%1/").arg(site.port()));

  QStringList offered;
  QTimer choose;
  QObject::connect(&choose, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    offered = dialog->comboBoxItems();
    Snapshot(*dialog, "today-shop-categories");
    dialog->setTextValue(offered.value(1));
    dialog->accept();
  });
  choose.start(50);
  qobject_cast<QAbstractButton*>(window.Control(QStringLiteral("addToListButton")))->click();
  choose.stop();

  ASSERT_EQ(offered.size(), 3) << window.collectionPage()->logBox()->toPlainText().toStdString();
  EXPECT_TRUE(offered[1].startsWith(QStringLiteral("收纳盒"))) << offered[1].toStdString();
  EXPECT_EQ(window.RowCount(), 13);  // every third of 40 offers, from the second on
  for (const ItemRow& row : window.Rows()) EXPECT_EQ(row.name.rfind("收纳盒", 0), 0u) << row.name;
}

}  // namespace
}  // namespace plexomar::ui
