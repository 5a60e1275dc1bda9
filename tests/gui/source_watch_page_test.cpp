// The page "货源监控" driven as a user drives it: a remembered item whose
// price changed at the demo shop and one taken down; "检查变化" shows both
// in the table of changes, the filter by kind hides the others, the report
// and the update package's folder open, and a removed item is no longer
// watched. With PLEXOMAR_SCREENSHOTS=DIR the page is saved as a picture.
#include "gui/source_watch_page.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "fakesite/demo_shop.h"
#include "fakesite/fake_site.h"
#include "generate/source_store.h"
#include "gui/ui_seams.h"
#include "model/install_settings.h"
#include "model/program_folder.h"
#include "support/test_support.h"

namespace plexomar::ui {
namespace {

class SourceWatchPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakesite::AddDemoShop(site_);
    ASSERT_TRUE(site_.Start());
    saved_ = Seams();
    Seams().openUrl = [this](const QUrl& url) {
      opened_.push_back(url);
      return true;
    };
    test::WriteFileBytes(OptionsFolder() / "install.ini",
                         fakesite::DemoInstallIni(site_.BaseUrl()));
    install_ = LoadInstallSettings(OptionsFolder() / "install.ini");
    ApplyNetworkSettings(install_);
  }
  void TearDown() override {
    Seams() = saved_;
    site_.Stop();
  }
  // The demo items as a run remembered them, before the shop changed them.
  void Remember(const std::vector<std::string>& ids, double price) {
    std::vector<SourceSnapshot> snapshots;
    for (const std::string& id : ids) {
      SourceSnapshot s;
      s.offerId = id;
      s.address = site_.BaseUrl() + "/offer/" + id + ".html";
      s.title = "item " + id;
      s.price = s.listingPrice = QString::number(price, 'f', 2).toStdString();
      snapshots.push_back(s);
    }
    ASSERT_TRUE(SourceStore::Open(SourceStore::DefaultPath()).store->Save(snapshots));
  }
  template <typename T>
  T* Find(QWidget& page, const char* name) {
    auto* widget = page.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  fakesite::FakeSite site_;
  InstallSettings install_;
  UiSeams saved_;
  std::vector<QUrl> opened_;
};

TEST_F(SourceWatchPageTest, ChecksShowsFiltersAndForgets) {
  Remember({"610000000001", "610000000002", "610000000003"}, 1.0);
  httplib::Client(site_.BaseUrl()).Get("/_fake/offer/610000000003?gone=404");
  SourceWatchPage page(install_, [] { return AppSettings{}; });
  page.resize(703, 480);
  page.show();
  auto* items = Find<QTableWidget>(page, "watchedItems");
  ASSERT_EQ(items->rowCount(), 3);

  QSignalSpy ended(&page, &SourceWatchPage::CheckEnded);
  QTest::mouseClick(Find<QPushButton>(page, "checkSourceButton"), Qt::LeftButton);
  EXPECT_TRUE(page.Checking());
  ASSERT_TRUE(ended.wait(60000));
  EXPECT_FALSE(page.Checking());
  auto* changes = Find<QTableWidget>(page, "changesTable");
  ASSERT_GT(changes->rowCount(), 0);
  bool gone = false;
  for (int r = 0; r < changes->rowCount(); ++r)
    gone = gone || (changes->item(r, 0)->text() == "610000000003" &&
                    changes->item(r, 2)->text() == QStringLiteral("下架"));
  EXPECT_TRUE(gone);

  auto* filter = Find<QComboBox>(page, "changeKindFilter");
  filter->setCurrentText(QStringLiteral("下架"));
  int shown = 0;
  for (int r = 0; r < changes->rowCount(); ++r) shown += changes->isRowHidden(r) ? 0 : 1;
  EXPECT_EQ(shown, 1);
  filter->setCurrentIndex(0);

  // Both changed items on sale went into an update package; its folder and the report open.
  QTest::mouseClick(Find<QPushButton>(page, "openReportButton"), Qt::LeftButton);
  QTest::mouseClick(Find<QPushButton>(page, "openUpdateFolderButton"), Qt::LeftButton);
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_TRUE(opened_[0].toLocalFile().endsWith(".csv"));
  EXPECT_TRUE(std::filesystem::is_directory(opened_[1].toLocalFile().toStdString()));
  EXPECT_NE(items->item(0, 5)->text(), QStringLiteral("—"));  // its last change

  if (const QByteArray dir = qgetenv("PLEXOMAR_SCREENSHOTS"); !dir.isEmpty())
    page.grab().save(QString::fromUtf8(dir) + QStringLiteral("/source_watch_page.png"));

  items->selectRow(2);
  QTest::mouseClick(Find<QPushButton>(page, "unwatchButton"), Qt::LeftButton);
  EXPECT_EQ(items->rowCount(), 2);
  EXPECT_EQ(SourceStore::Open(SourceStore::DefaultPath()).store->Load().size(), 2u);
}

}  // namespace
}  // namespace plexomar::ui
