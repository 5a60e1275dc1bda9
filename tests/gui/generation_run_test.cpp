// "生成数据包" in the real window against the fake marketplace: the log, the
// progress bar, the completion window with its totals, the written rows
// leaving the list, the buttons through pause and stop, and the sign-in.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <thread>

#include "fakesite/fake_site.h"
#include "generate/record_row.h"
#include "generate/run_journal.h"
#include "gui/collection_page.h"
#include "gui/completion_window.h"
#include "gui/generation_controller.h"
#include "gui/gui_run_host.h"
#include "gui/item_list_model.h"
#include "gui/run_progress.h"
#include "gui/sign_in_browser.h"
#include "gui/verification_browser.h"
#include "shell_fixture.h"
#include "support/test_support.h"
#include "web/encoding.h"

namespace plexomar::ui::test {
namespace {

class GenerationWindowTest : public ShellTest {
 protected:
  // Closes every sign-in window as it opens and counts them, so a wrong one cannot hang a test.
  static void CloseSignInWindows(QTimer& closer, int& count) {
    QObject::connect(&closer, &QTimer::timeout, [&count] {
      if (auto* browser = qobject_cast<SignInBrowser*>(QApplication::activeModalWidget())) {
        ++count;
        browser->close();
      }
    });
    closer.start(20);
  }
  void SetUp() override {
    ShellTest::SetUp();
    site_ = std::make_unique<fakesite::FakeSite>(plexomar::test::TestDataDir() / "generate");
    ASSERT_TRUE(site_->Start());
    InstallSettings install;
    for (std::string* host : {&install.itemDetail, &install.tmallDetail, &install.categorySearch,
                              &install.offerPublish, &install.spuLevel, &install.openProps})
      *host = site_->BaseUrl();
    install.signIn = site_->Url("/member/signin.htm");
    window_ = std::make_unique<MainWindow>(install);
    controller_ = std::make_unique<GenerationController>(*window_);
    window_->SignInOnceBox()->setChecked(true);
    window_->collectionPage()->pathBox()->setText(
        QString::fromStdString((home_.path() / "gui.csv").string()));
    AddRows();
    window_->show();
  }
  void AddRows() {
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
  Find<QAbstractButton>("generateButton")->click();
  EXPECT_FALSE(Enabled("generateButton"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completion() != nullptr; }, 60000));
  CompletionWindow* done = Completion();
  EXPECT_EQ(done->windowTitle(), QStringLiteral("复制完成！"));
  auto label = [&](const char* name) {
    return done->findChild<QLabel*>(QString::fromUtf8(name))->text();
  };
  EXPECT_EQ(label("completionCaption"), QStringLiteral("复制已经完成："));
  EXPECT_EQ(label("totalCount"), QStringLiteral("下载总数： 3"));
  EXPECT_EQ(label("successCount"), QStringLiteral("成功下载： 2"));
  EXPECT_EQ(label("failureCount"), QStringLiteral("下载失败： 1"));
  // Over the main window, where the user is looking, with the package.
  EXPECT_TRUE(window_->frameGeometry().contains(done->geometry().center()));
  const QString package = QString::fromStdString((home_.path() / "gui.csv").string());
  EXPECT_TRUE(label("数据包位置").contains(package)) << label("数据包位置").toStdString();
  done->findChild<QAbstractButton*>(QStringLiteral("打开文件夹"))->click();
  ASSERT_FALSE(opened_.empty());
  EXPECT_EQ(opened_.back(), QUrl::fromLocalFile(QString::fromStdString(home_.path().string())));
  // Without a program that opens folders the user is told where the package is.
  Seams().openUrl = [](const QUrl&) { return false; };
  done->findChild<QAbstractButton*>(QStringLiteral("打开文件夹"))->click();
  EXPECT_TRUE(LastMessage().contains(QString::fromStdString(home_.path().string())));

  ASSERT_EQ(window_->RowCount(), 1);
  EXPECT_EQ(window_->Rows()[0].id, "1003");
  EXPECT_TRUE(Log().contains(QStringLiteral("  去除空ID宝贝【实际宝贝数量为3  个宝贝】")));
  EXPECT_TRUE(Log().contains(QStringLiteral(" 文件写成功！")));
  EXPECT_TRUE(Log().contains(QStringLiteral(" 数据包存放位置") +
                             QString::fromStdString((home_.path() / "gui.csv").string())));
  EXPECT_TRUE(std::filesystem::exists(home_.path() / "gui.csv"));
  // The package's path stays in view.
  EXPECT_EQ(window_->collectionPage()->pathBox()->text(), package);
  EXPECT_TRUE(Enabled("generateButton"));
  EXPECT_FALSE(Enabled("pauseButton"));
  EXPECT_FALSE(Enabled("stopButton"));
  EXPECT_TRUE(window_->itemListView()->isEnabled());
}

// The rules on the settings page hold for the next run even before a save:
// filtered items stay in the list with their status, counted apart.
TEST_F(GenerationWindowTest, RulesSkipItemsThatStayInTheList) {
  Find<QLineEdit>("filterWordsEdit")->setText(QStringLiteral("t恤"));  // 1001's 纯棉T恤…
  Find<QAbstractButton>("generateButton")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completion() != nullptr; }, 60000));
  const auto* skipped = Completion()->findChild<QLabel*>(QStringLiteral("skippedCount"));
  EXPECT_EQ(skipped->text(), QStringLiteral("跳过 1 个"));
  EXPECT_TRUE(skipped->isVisible());
  EXPECT_EQ(Completion()->findChild<QLabel*>(QStringLiteral("failureCount"))->text(),
            QStringLiteral("下载失败： 1"));
  EXPECT_TRUE(Log().contains(QStringLiteral("  规则：跳过标题含有这些词的宝贝：t恤")));
  ASSERT_EQ(window_->RowCount(), 2);
  EXPECT_EQ(window_->Rows()[0].id, "1001");
  EXPECT_EQ(window_->collectionPage()->model()->Status(0), QStringLiteral("已跳过：标题含有“t恤”"));
}

// The bar shows n/N as the items finish and goes away with the run.
TEST_F(GenerationWindowTest, ProgressBarCountsTheFinishedItems) {
  RunProgress* progress = window_->runProgress();
  std::vector<std::pair<int, int>> shown;
  QObject::connect(progress->bar(), &QProgressBar::valueChanged, progress,
                   [&](int value) { shown.emplace_back(value, progress->bar()->maximum()); });
  Find<QAbstractButton>("generateButton")->click();
  EXPECT_TRUE(progress->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completion() != nullptr; }, 60000));
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), std::make_pair(3, 3));
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i].first, shown[i - 1].first);
  EXPECT_FALSE(progress->isVisible());
  EXPECT_EQ(RunProgress::PaceText(0, 3, 5, RunProgress::Unit::Items), QString());
  EXPECT_EQ(RunProgress::PaceText(10, 40, 60, RunProgress::Unit::Items),
            QStringLiteral("每分钟 10 个宝贝，还需约 3分00秒"));
  EXPECT_EQ(RunProgress::PaceText(3, 45, 30, RunProgress::Unit::Pages),
            QStringLiteral("每分钟 6.0 页，还需约 7分00秒"));
}

// A second run fills the window of the first instead of stacking another one.
TEST_F(GenerationWindowTest, SecondRunReusesTheCompletionWindow) {
  Find<QAbstractButton>("generateButton")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completion() != nullptr; }, 60000));
  CompletionWindow* first = Completion();
  window_->AppendRows({{"c", "", "", "1001"}});
  chooseAnswer_ = 1;  // 覆盖 the first run's package
  Find<QAbstractButton>("generateButton")->click();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return Find<QAbstractButton>("generateButton")->isEnabled(); }, 60000));
  QTest::qWait(50);  // the window opens through a queued click
  EXPECT_EQ(window_->findChildren<CompletionWindow*>().size(), 1);
  EXPECT_EQ(Completion(), first);
  EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("totalCount"))->text(),
            QStringLiteral("下载总数： 2"));
}

// Signing in with "登录" is the sign-in the run would ask for: no notice, no
// second sign-in window at "生成数据包".
TEST_F(GenerationWindowTest, SignInWithTheButtonIsNotAskedAgain) {
  window_->SignInOnceBox()->setChecked(false);
  int signInWindows = 0;
  QTimer closer;
  CloseSignInWindows(closer, signInWindows);
  Find<QAbstractButton>("signInButton")->click();
  EXPECT_EQ(signInWindows, 1);
  Find<QAbstractButton>("generateButton")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completion() != nullptr; }, 60000));
  EXPECT_EQ(signInWindows, 1);
  for (const Message& m : messages_)
    EXPECT_FALSE(m.text.contains(QStringLiteral("点确定后弹出登录窗口"))) << m.text.toStdString();
}

// The sign-in notice can be skipped for good: once "不再提示" was ticked, a
// later session neither shows it nor opens the sign-in window by itself.
TEST_F(GenerationWindowTest, SignInNoticeCanBeSkippedForGood) {
  int signInWindows = 0;
  QTimer closer;
  CloseSignInWindows(closer, signInWindows);
  auto notices = [&] {
    return std::count_if(messages_.begin(), messages_.end(), [](const Message& m) {
      return m.text.contains(QStringLiteral("点确定后弹出登录窗口"));
    });
  };
  struct Session {
    bool tickSkip;
    int noticesAfter;
    int windowsAfter;
  };
  // Each session starts with a host of its own, as a new start of the program would.
  const Session sessions[] = {{false, 1, 1}, {true, 2, 2}, {false, 2, 2}};
  for (const Session& session : sessions) {
    window_->SignInOnceBox()->setChecked(false);
    skipNotice_ = session.tickSkip;
    GuiRunHost host(*window_);
    host.OfferSignIn();
    EXPECT_EQ(notices(), session.noticesAfter);
    EXPECT_EQ(signInWindows, session.windowsAfter);
  }
}

// Whatever reasons the run counted are listed; without a package the window
// says why and has no folder to open.
TEST(CompletionWindowTest, ShowsReasonsAndWhyNoPackage) {
  RunTotals totals;
  totals.total = 5;
  totals.successes = 2;
  totals.failures = 3;
  totals.packagePath = "/nowhere/x.csv";
  totals.packageWritten = false;
  totals.packageProblem = "磁盘已满";
  totals.failureReasons = {{"宝贝页面打不开", 2}, {"没有找到类目", 1}};
  CompletionWindow window;
  window.SetTotals(totals);
  auto text = [&](const char* name) {
    return window.findChild<QLabel*>(QString::fromUtf8(name))->text();
  };
  EXPECT_EQ(text("失败原因"), QStringLiteral("宝贝页面打不开： 2\n没有找到类目： 1"));
  EXPECT_TRUE(text("数据包位置").startsWith(QStringLiteral("数据包没有写成：磁盘已满")));
  EXPECT_FALSE(window.findChild<QAbstractButton*>(QStringLiteral("打开文件夹"))->isEnabled());

  totals.packageWritten = true;
  totals.failureReasons.clear();
  window.SetTotals(totals);
  EXPECT_TRUE(window.findChild<QLabel*>(QStringLiteral("失败原因"))->isHidden());
  EXPECT_EQ(window.PackageFolder(), QStringLiteral("/nowhere"));
  EXPECT_TRUE(window.findChild<QAbstractButton*>(QStringLiteral("打开文件夹"))->isEnabled());
}

TEST_F(GenerationWindowTest, PauseStopThenStartAgain) {
  fakesite::Knobs hang;
  hang.hang = true;
  site_->SetKnobs(hang);
  Find<QAbstractButton>("generateButton")->click();
  // Workers reach the window through its event loop: wait with events flowing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return site_->RequestCount() >= 3; }, 30000));
  EXPECT_TRUE(Enabled("pauseButton"));
  EXPECT_FALSE(window_->itemListView()->isEnabled());
  Find<QAbstractButton>("pauseButton")->click();
  EXPECT_EQ(Caption("pauseButton"), QStringLiteral("继续"));
  // The pause shows in the status bar and in the rows being worked on.
  EXPECT_TRUE(window_->runProgress()->paceLabel()->text().startsWith(QStringLiteral("已暂停")));
  auto statuses = [&] {
    QStringList texts;
    auto* model = window_->collectionPage()->model();
    for (int row = 0; row < model->rowCount(); ++row)
      texts << model->index(row, 4).data().toString();
    return texts;
  };
  EXPECT_TRUE(statuses().contains(QStringLiteral("生成中（已暂停）"))) << statuses().join('|').toStdString();
  Find<QAbstractButton>("stopButton")->click();
  EXPECT_FALSE(statuses().contains(QStringLiteral("生成中（已暂停）")));
  // No package was written: no row may say so, and none is left "working".
  for (const QString& status : statuses()) {
    EXPECT_NE(status, QStringLiteral("已写入"));
    EXPECT_FALSE(status.startsWith(QStringLiteral("生成中"))) << status.toStdString();
  }
  EXPECT_TRUE(Enabled("generateButton"));
  EXPECT_FALSE(Enabled("pauseButton"));
  EXPECT_FALSE(Enabled("stopButton"));
  EXPECT_EQ(Caption("pauseButton"), QStringLiteral("继续"));
  EXPECT_EQ(window_->RowCount(), 3);
  // Once the stopped workers have left, the list and its buttons are the user's again.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window_->itemListView()->isEnabled(); }, 30000));
  EXPECT_TRUE(Enabled("addToListButton"));
  for (const char* line : {"  生成已暂停，点继续接着生成", "  生成已停止"})
    EXPECT_TRUE(Log().contains(QString::fromUtf8(line))) << line;

  site_->ClearKnobs();
  Find<QAbstractButton>("generateButton")->click();
  Find<QAbstractButton>("pauseButton")->click();  // only turns the caption back
  EXPECT_EQ(Caption("pauseButton"), QStringLiteral("暂停"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completion() != nullptr; }, 60000));
  EXPECT_EQ(window_->RowCount(), 1);
  EXPECT_TRUE(window_->itemListView()->isEnabled());
}

// The marketplace answers one item with its verification page: the run pauses,
// the blocked address opens in the program's browser, and once the check is
// passed and the browser closed the run goes on and writes that item too.
TEST_F(GenerationWindowTest, VerificationPagePausesOpensTheBrowserAndResumes) {
  fakesite::Knobs verify;
  verify.verification = true;
  site_->SetPathKnobs("/offer/1002.html", verify);
  Find<QAbstractButton>("generateButton")->click();
  VerificationBrowser* browser = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        browser = window_->findChild<VerificationBrowser*>(QStringLiteral("验证浏览器"));
        return browser && browser->isVisible();
      },
      30000));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return browser->address().toString().contains(QStringLiteral("/offer/1002.html"));
      },
      10000))
      << browser->address().toString().toStdString();
  EXPECT_EQ(Caption("pauseButton"), QStringLiteral("继续"));
  EXPECT_TRUE(Log().contains(QStringLiteral("个宝贝 遇到阿里验证页面，生成已暂停")));
  ItemListModel* list = window_->itemList();
  EXPECT_EQ(list->Status(2), QStringLiteral("生成中")) << "neither failed nor written";
  QTest::qWait(300);
  EXPECT_EQ(Completion(), nullptr) << "the run holds";

  site_->PassVerification();
  browser->findChild<QAbstractButton*>(QStringLiteral("验证完成"))->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completion() != nullptr; }, 60000));
  EXPECT_EQ(Caption("pauseButton"), QStringLiteral("暂停"));
  ASSERT_EQ(window_->RowCount(), 1);
  EXPECT_EQ(window_->Rows()[0].id, "1003");
  EXPECT_EQ(list->Status(0), QStringLiteral("失败：不是宝贝页面（无已知版式）"));
  EXPECT_EQ(list->headerData(ItemListModel::kStatusColumn, Qt::Horizontal, Qt::DisplayRole),
            QStringLiteral("状态"));
  const std::string package = plexomar::test::ReadFileBytes(home_.path() / "gui.csv");
  EXPECT_NE(package.find(",1002,"), std::string::npos) << "the blocked item was written after all";
}

// The package cannot be written: the chosen path stays in the box and the
// rows stay in the list, so the user can fix the place and run again.
TEST_F(GenerationWindowTest, UnwritablePackageKeepsThePathAndTheRows) {
  std::filesystem::create_directories(home_.path() / "taken.csv");
  const QString path = QString::fromStdString((home_.path() / "taken.csv").string());
  window_->collectionPage()->pathBox()->setText(path);
  Find<QAbstractButton>("generateButton")->click();
  // Refused before anything is fetched: no run, the path and the rows stay.
  EXPECT_TRUE(LastMessage().contains(path)) << LastMessage().toStdString();
  EXPECT_TRUE(Enabled("generateButton"));
  EXPECT_EQ(window_->collectionPage()->pathBox()->text(), path);
  EXPECT_EQ(window_->RowCount(), 3);
  EXPECT_EQ(site_->RequestCount(), 0);
}

// Items written before a stop are in the journal, not in a package: their
// rows say so and the log says how to continue; a row cut short waits again.
TEST_F(GenerationWindowTest, AStopSaysWhatItKept) {
  GuiRunHost& host = controller_->host();
  host.SetRunButtons(RunButtons::Running);
  host.SetRowStatus(0, RowStatus::Written, "");
  host.SetRowStatus(1, RowStatus::Working, "");
  host.SetRowStatus(2, RowStatus::Failed, "HTTP 404");
  host.SetRunButtons(RunButtons::Stopped);
  auto* model = window_->collectionPage()->model();
  EXPECT_EQ(model->Status(0), QStringLiteral("已保存到续传记录"));
  EXPECT_EQ(model->Status(1), QStringLiteral("待生成"));
  EXPECT_EQ(model->Status(2), QStringLiteral("失败：HTTP 404"));
  EXPECT_TRUE(Log().contains(QStringLiteral("已完成的 1 个宝贝保存在续传记录中")));
}

// The path box keeps the written package's path; the next run into it asks
// first: cancelled, nothing runs; 新文件名 writes beside it; 覆盖 writes over it.
TEST_F(GenerationWindowTest, ANextRunAsksBeforeWritingOverThePackage) {
  const QString first = QString::fromStdString((home_.path() / "gui.csv").string());
  const QString second = QString::fromStdString((home_.path() / "gui_2.csv").string());
  Find<QAbstractButton>("generateButton")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completion() != nullptr; }, 60000));
  Completion()->close();
  AddRows();
  chooseAnswer_ = -1;
  Find<QAbstractButton>("generateButton")->click();
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_TRUE(questions_[0].text.contains(first));
  EXPECT_TRUE(Enabled("generateButton")) << "no run";
  chooseAnswer_ = 0;
  Find<QAbstractButton>("generateButton")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completion() && Enabled("generateButton"); }, 60000));
  EXPECT_EQ(window_->collectionPage()->pathBox()->text(), second);
  EXPECT_TRUE(std::filesystem::exists(home_.path() / "gui_2.csv"));
}

// Items that went into the package but not whole are named beside the
// successes, so the user looks at them before listing them.
TEST_F(GenerationWindowTest, CompletionWindowShowsItemsThatWentInNotWhole) {
  RunTotals totals;
  totals.total = totals.successes = 3;
  totals.packageWritten = true;
  totals.packagePath = (home_.path() / "gui.csv").string();
  totals.warnings = {{"销售属性少了一项（有的规格分不开）", 2}, {"没有找到淘宝类目", 1}};
  CompletionWindow* done = ShowCompletionWindow(totals, window_.get());
  const auto* warnings = done->findChild<QLabel*>(QStringLiteral("不完整的宝贝"));
  ASSERT_NE(warnings, nullptr);
  EXPECT_TRUE(warnings->isVisible());
  EXPECT_EQ(warnings->text(), QStringLiteral("已写入但不完整，请检查：\n"
                                             "    销售属性少了一项（有的规格分不开）： 2 个\n"
                                             "    没有找到淘宝类目： 1 个"));
  totals.warnings.clear();
  ShowCompletionWindow(totals, window_.get());
  EXPECT_FALSE(warnings->isVisible());
}

// A worker's calls never wait for the window: they queue and are carried out
// in the order they came at the window's next turn, and a stop sees every row
// the workers finished before it.
TEST_F(GenerationWindowTest, WorkersHandOverWithoutWaitingForTheWindow) {
  GuiRunHost& host = controller_->host();
  host.SetRunButtons(RunButtons::Running);
  constexpr int kLines = 300;
  std::thread worker([&] {
    for (int i = 0; i < kLines; ++i)
      host.Exclusive([&] { host.AppendProgress("line " + std::to_string(i) + "\r\n"); });
    host.SetRowStatus(0, RowStatus::Working, "");
    host.SetRowStatus(0, RowStatus::Written, "");
    host.SetRowStatus(1, RowStatus::Working, "");
  });
  worker.join();  // the window's thread has not turned its event loop meanwhile
  EXPECT_FALSE(Log().contains(QStringLiteral("line 0")));
  // The stop, on the window's thread, comes after what was queued before it.
  host.Exclusive([&] { host.SetRunButtons(RunButtons::Stopped); });
  int last = -1;
  for (int i = 0; i < kLines; ++i) {
    const int at = static_cast<int>(Log().indexOf(QStringLiteral("line %1\n").arg(i)));
    ASSERT_GT(at, last) << i;
    last = at;
  }
  auto* model = window_->collectionPage()->model();
  EXPECT_EQ(model->Status(0), QStringLiteral("已保存到续传记录"));
  EXPECT_EQ(model->Status(1), QStringLiteral("待生成"));
}

// The user leaves while every worker waits on an item page that never comes:
// the program ends without a crash and without waiting for the answers.
TEST_F(GenerationWindowTest, LeavingMidRunNeitherCrashesNorHangs) {
  fakesite::Knobs hang;
  hang.hang = true;
  site_->SetKnobs(hang);
  Find<QAbstractButton>("generateButton")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return site_->RequestCount() >= 3; }, 30000));
  AnswerNextDialog("exitButton");
  window_->close();
  EXPECT_EQ(quitCodes_, std::vector<int>{0});
  // As the program ends: the run's controller first, then the window.
  controller_.reset();
  window_.reset();
}

// An unfinished package in the package folder: the window asks, and on "yes"
// the run continues it: the journaled item is not fetched again and its
// record goes into that package.
TEST_F(GenerationWindowTest, OffersToContinueAnUnfinishedPackage) {
  const std::string earlier = (home_.path() / "earlier.csv").string();
  {
    auto opened = RunJournal::Open(earlier, home_.path() / "earlier", PackageFormat::TaobaoCsv,
                                   RunJournal::ItemKeys({"1001", "1003", "1002"}),
                                   RunJournal::RecordSettingsOf(AppSettings{}), false);
    ASSERT_TRUE(opened.journal);
    ItemRecord record;
    record.title = "earlier record";
    opened.journal->Record("1001#0", RecordRow(record), {});
  }
  askAnswer_ = true;
  Find<QAbstractButton>("generateButton")->click();
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_TRUE(questions_[0].text.startsWith(QStringLiteral("继续上次未完成的数据包？\n") +
                                            QString::fromStdString(earlier)));
  EXPECT_TRUE(questions_[0].text.contains(QStringLiteral("否：")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completion() != nullptr; }, 60000));
  EXPECT_NE(plexomar::test::ReadFileBytes(earlier).find("\"earlier record\""), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(RunJournal::PathFor(earlier)));
  for (const auto& request : site_->Requests()) EXPECT_NE(request.path, "/offer/1001.html");
  EXPECT_TRUE(Log().contains(QStringLiteral("1 个宝贝已完成")));
}

// The unfinished package was begun under other settings: the window names
// them, and on "yes" the whole package is finished under those (the items
// fetched now get the rule of then, not the settings page's).
TEST_F(GenerationWindowTest, AsksWhichSettingsFinishAPackageBegunUnderOthers) {
  const std::string earlier = (home_.path() / "earlier.csv").string();
  {
    AppSettings then;
    then.rules.titlePrefix = "甲";
    auto opened = RunJournal::Open(earlier, home_.path() / "earlier", PackageFormat::TaobaoCsv,
                                   RunJournal::ItemKeys({"1001", "1003", "1002"}),
                                   RunJournal::RecordSettingsOf(then), false);
    ItemRecord record;
    record.title = "earlier record";
    opened.journal->Record("1001#0", RecordRow(record), {});
  }
  askAnswer_ = true;
  Find<QAbstractButton>("generateButton")->click();
  ASSERT_EQ(questions_.size(), 2u);
  EXPECT_TRUE(questions_[1].text.startsWith(
      QStringLiteral("上次未完成的数据包是在不同的设置下生成的（规则）。")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completion() != nullptr; }, 60000));
  const std::string package = GbkToUtf8(plexomar::test::ReadFileBytes(earlier));
  EXPECT_NE(package.find("\"earlier record\""), std::string::npos);
  std::size_t prefixed = 0;
  for (auto at = package.find("\r\n\"甲"); at != std::string::npos; at = package.find("\r\n\"甲", at + 1))
    ++prefixed;
  EXPECT_EQ(prefixed, 1u) << package;  // 1002; the fixture has no item 1003
  EXPECT_TRUE(Log().contains(QStringLiteral("照当时的设置接着生成")));
}

}  // namespace
}  // namespace plexomar::ui::test
