// "生成数据包" in the real window against the fake marketplace: the log, the
// completion window with its totals, the written rows leaving the list, and
// the buttons through pause and stop.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTreeView>

#include "app/ui/collection_page.h"
#include "app/ui/completion_window.h"
#include "app/ui/generation_controller.h"
#include "fakesite/fake_site.h"
#include "generate/run_journal.h"
#include "shell_fixture.h"
#include "support/test_support.h"

namespace plexomar::ui::test {
namespace {

class GenerationWindowTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    site_ = std::make_unique<fakesite::FakeSite>(plexomar::test::TestDataDir() / "generate");
    ASSERT_TRUE(site_->Start());
    InstallSettings install;
    for (std::string* host : {&install.itemDetail, &install.tmallDetail, &install.categorySearch,
                              &install.offerPublish, &install.spuLevel, &install.openProps})
      *host = site_->BaseUrl();
    window_ = std::make_unique<MainWindow>(install);
    controller_ = std::make_unique<GenerationController>(*window_);
    window_->SignInOnceBox()->setChecked(true);
    window_->collectionPage()->pathBox()->setText(
        QString::fromStdString((home_.path() / "gui.csv").string()));
    window_->AppendRows(
        {{"a", "", "", "1001"}, {"no title", "", "", "1003"}, {"b", "", "", "1002"}});
  }
  void TearDown() override {
    controller_.reset();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<CompletionWindow*>(w)) delete w;
    ShellTest::TearDown();
    site_->Stop();
  }
  CompletionWindow* Completion() {
    for (QWidget* w : window_->findChildren<QWidget*>())
      if (auto* c = qobject_cast<CompletionWindow*>(w); c && c->isVisible()) return c;
    return nullptr;
  }
  QString Caption(const char* name) {
    return qobject_cast<QAbstractButton*>(window_->Control(QString::fromUtf8(name)))->text();
  }
  bool Enabled(const char* name) { return window_->Control(QString::fromUtf8(name))->isEnabled(); }
  QString Log() { return window_->collectionPage()->logBox()->toPlainText(); }

  std::unique_ptr<fakesite::FakeSite> site_;
  std::unique_ptr<GenerationController> controller_;
};

TEST_F(GenerationWindowTest, GenerateShowsTotalsAndLeavesOnlyFailedRows) {
  Find<QAbstractButton>("开始")->click();
  EXPECT_FALSE(Enabled("开始"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completion() != nullptr; }, 60000));
  CompletionWindow* done = Completion();
  EXPECT_EQ(done->windowTitle(), QStringLiteral("复制完成！"));
  auto label = [&](const char* name) {
    return done->findChild<QLabel*>(QString::fromUtf8(name))->text();
  };
  EXPECT_EQ(label("透明标签1"), QStringLiteral("复制已经完成："));
  EXPECT_EQ(label("透明标签4"), QStringLiteral("下载总数： 3"));
  EXPECT_EQ(label("透明标签2"), QStringLiteral("成功下载： 2"));
  EXPECT_EQ(label("透明标签3"), QStringLiteral("下载失败： 1"));
  const QRect screen = done->screen()->geometry();
  EXPECT_EQ(done->x(), screen.width() - done->width() - 10);
  EXPECT_EQ(done->y(), screen.height() - done->height() - 30);

  ASSERT_EQ(window_->RowCount(), 1);
  EXPECT_EQ(window_->Rows()[0].id, "1003");
  EXPECT_TRUE(Log().contains(QStringLiteral("  去除空ID宝贝【实际宝贝数量为3  个宝贝】")));
  EXPECT_TRUE(Log().contains(QStringLiteral(" 文件写成功！")));
  EXPECT_TRUE(Log().contains(QStringLiteral(" 数据包存放位置") +
                             QString::fromStdString((home_.path() / "gui.csv").string())));
  EXPECT_TRUE(std::filesystem::exists(home_.path() / "gui.csv"));
  EXPECT_TRUE(window_->collectionPage()->pathBox()->text().isEmpty()) << "the hint is back";
  EXPECT_TRUE(Enabled("开始"));
  EXPECT_FALSE(Enabled("暂停按钮"));
  EXPECT_FALSE(Enabled("停止按钮"));
  EXPECT_TRUE(window_->itemListView()->isEnabled());
}

TEST_F(GenerationWindowTest, PauseStopThenStartAgain) {
  fakesite::Knobs hang;
  hang.hang = true;
  site_->SetKnobs(hang);
  Find<QAbstractButton>("开始")->click();
  // Workers reach the window through its event loop: wait with events flowing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return site_->RequestCount() >= 3; }, 30000));
  EXPECT_TRUE(Enabled("暂停按钮"));
  EXPECT_FALSE(window_->itemListView()->isEnabled());
  Find<QAbstractButton>("暂停按钮")->click();
  EXPECT_EQ(Caption("暂停按钮"), QStringLiteral("继续"));
  Find<QAbstractButton>("停止按钮")->click();
  EXPECT_TRUE(Enabled("开始"));
  EXPECT_FALSE(Enabled("暂停按钮"));
  EXPECT_FALSE(Enabled("停止按钮"));
  EXPECT_FALSE(window_->itemListView()->isEnabled()) << "the list stays locked after a stop";
  EXPECT_EQ(Caption("暂停按钮"), QStringLiteral("继续"));
  EXPECT_EQ(window_->RowCount(), 3);

  site_->ClearKnobs();
  Find<QAbstractButton>("开始")->click();
  Find<QAbstractButton>("暂停按钮")->click();  // only turns the caption back
  EXPECT_EQ(Caption("暂停按钮"), QStringLiteral("暂停"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completion() != nullptr; }, 60000));
  EXPECT_EQ(window_->RowCount(), 1);
  EXPECT_TRUE(window_->itemListView()->isEnabled());
}

// An unfinished package in the package folder: the window asks, and on "yes"
// the run continues it: the journaled item is not fetched again and its
// record goes into that package.
TEST_F(GenerationWindowTest, OffersToContinueAnUnfinishedPackage) {
  const std::string earlier = (home_.path() / "earlier.csv").string();
  {
    auto opened = RunJournal::Open(earlier, home_.path() / "earlier", PackageFormat::TaobaoCsv,
                                   RunJournal::ItemKeys({"1001", "1003", "1002"}), false);
    ASSERT_TRUE(opened.journal);
    ASSERT_TRUE(opened.journal->Record("1001#0", "|*|earlier record|*|\r\n", {}));
  }
  askAnswer_ = true;
  Find<QAbstractButton>("开始")->click();
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0].text, QStringLiteral("继续上次未完成的数据包？"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completion() != nullptr; }, 60000));
  EXPECT_NE(plexomar::test::ReadFileBytes(earlier).find("\"earlier record\""), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(RunJournal::PathFor(earlier)));
  for (const auto& request : site_->Requests()) EXPECT_NE(request.path, "/offer/1001.html");
  EXPECT_TRUE(Log().contains(QStringLiteral("1 个宝贝已完成")));
}

}  // namespace
}  // namespace plexomar::ui::test
