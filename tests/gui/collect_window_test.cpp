// Adding a shop through the real main window: the hidden web page loads the
// fake marketplace's list pages, the rows and the count appear, and the
// page-range window guards shops with more than 35 pages.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <map>

#include "fakesite/fake_site.h"
#include "gui/address_box.h"
#include "gui/collect_controller.h"
#include "gui/collection_page.h"
#include "gui/main_window.h"
#include "gui/page_range_window.h"
#include "gui/run_progress.h"
#include "gui/ui_seams.h"
#include "gui/verification_browser.h"
#include "pages/listing_page.h"
#include "support/test_support.h"
#include "web/encoding.h"

namespace plexomar::ui {
namespace {

std::string Fixture(const std::string& name) {
  return test::ReadFileBytes(test::TestDataDir() / "collect" / name);
}

class CollectWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.Get(
        "/page/offerlist\\.htm", [this](const fakesite::Request& req, fakesite::Response& res) {
          if (!blockedPage_.empty() && req.get_param_value("pageNum") == blockedPage_) {
            res.set_content(fakesite::VerificationPageHtml(), "text/html; charset=utf-8");
            return;
          }
          const std::string file =
              req.has_param("pageNum")
                  ? listPages_[(std::stoul(req.get_param_value("pageNum")) - 1) % listPages_.size()]
                  : firstPage_;
          res.set_content(Fixture(file), "text/html; charset=GBK");
        });
    ASSERT_TRUE(site_.Start());
    install_.loaderPassMs = 50;
    window_ = std::make_unique<MainWindow>(install_);
    controller_ = CollectController::Attach(*window_);
    window_->SelectTopBarItem(4);  // 店铺采集
    window_->collectionPage()->addressBox()->setText(QString::fromStdString(site_.Url("/")));
  }

  QAbstractButton* AddButton() const {
    return qobject_cast<QAbstractButton*>(window_->Control(QStringLiteral("addToListButton")));
  }
  QString Log() const { return window_->collectionPage()->logBox()->toPlainText(); }

  fakesite::FakeSite site_;
  InstallSettings install_;
  std::unique_ptr<MainWindow> window_;
  CollectController* controller_ = nullptr;
  std::string firstPage_ = "shop_first.html";
  std::vector<std::string> listPages_ = {"list_street.html", "list_tmall.html"};
  std::string blockedPage_;  // this list page answers with the verification page
};

TEST_F(CollectWindowTest, ThreePageShopFillsTheList) {
  ASSERT_EQ(window_->collectionMode(), CollectionMode::Shop);
  bool enabledDuringRun = true;
  bool hiddenPageUsed = false;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    hiddenPageUsed =
        hiddenPageUsed || window_->findChild<QWidget*>(QStringLiteral("listPageView")) != nullptr;
    if (controller_->collector().Collecting())
      enabledDuringRun = enabledDuringRun && AddButton()->isEnabled();
  });
  probe.start(20);
  std::vector<std::pair<int, int>> progress;
  QProgressBar* bar = window_->runProgress()->bar();
  QObject::connect(bar, &QProgressBar::valueChanged, bar,
                   [&](int value) { progress.emplace_back(value, bar->maximum()); });
  AddButton()->click();  // returns when the enumeration is over
  probe.stop();
  // The status bar counted the list pages and is gone again.
  EXPECT_EQ(progress.back(), std::make_pair(3, 3));
  EXPECT_FALSE(window_->runProgress()->isVisible());

  // Page 3 repeats page 1: its two items are in the list already.
  EXPECT_EQ(window_->RowCount(), 6);
  EXPECT_EQ(window_->collectionPage()->countLabel()->text(), QStringLiteral("6"));
  const std::vector<ItemRow> rows = window_->Rows();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].name, "帆布包");  // the GBK page as the browser decoded it
  EXPECT_EQ(rows[2], (ItemRow{"收纳盒 大", "12.00", "http://127.0.0.1/offer/4001.html", "4001"}));
  EXPECT_EQ(rows[5].price, "");  // fourth link, three prices
  EXPECT_TRUE(Log().contains(QStringLiteral("  共搜索到：11 个商品")));
  EXPECT_TRUE(
      Log().contains(QStringLiteral("  线程：1  第 3 页读到 2 个宝贝，新增 0 个，重复跳过 2 个")));
  EXPECT_TRUE(Log().contains(QStringLiteral("  宝贝下载完成 【共提取了：  6  个宝贝】")));
  EXPECT_FALSE(enabledDuringRun);
  EXPECT_TRUE(AddButton()->isEnabled());
  // Pages that came with their lists need no browser: the engine stays unloaded.
  EXPECT_FALSE(hiddenPageUsed);
  EXPECT_EQ(window_->findChild<QWidget*>(QStringLiteral("listPageView")), nullptr);
  // One request per list page: the page the browser shows is the page parsed.
  std::map<std::string, int> listRequests;
  for (const auto& request : site_.Requests())
    if (request.path == "/page/offerlist.htm") ++listRequests[request.target];
  EXPECT_EQ(listRequests.size(), 4u) << "the first page and three list pages";
  for (const auto& [target, count] : listRequests) EXPECT_EQ(count, 1) << target;
}

// Once the application quits, every wait of the loader returns at once; the
// confirmed exit must end the enumeration first, or the remaining pages would
// be requested back to back.
TEST_F(CollectWindowTest, ConfirmedExitEndsTheEnumerationBeforeItsNextRequest) {
  auto& seams = Seams();
  const UiSeams saved = seams;
  std::vector<int> quits;
  seams.quit = [&](int code) { quits.push_back(code); };
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    for (const auto& request : site_.Requests()) {
      if (request.target.find("pageNum=1") == std::string::npos) continue;
      probe.stop();
      QTimer::singleShot(0, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
          modal->findChild<QPushButton*>(QStringLiteral("exitButton"))->click();
      });
      window_->ConfirmAndExit();
      return;
    }
  });
  probe.start(5);
  AddButton()->click();
  seams = saved;

  EXPECT_EQ(quits, std::vector<int>{0});
  for (const auto& request : site_.Requests()) {
    EXPECT_EQ(request.target.find("pageNum=2"), std::string::npos) << request.target;
    EXPECT_EQ(request.target.find("pageNum=3"), std::string::npos) << request.target;
  }
  EXPECT_FALSE(Log().contains(QStringLiteral("宝贝下载完成")));
}

// The window parses the list pages as the marketplace sent them, not the
// browser's re-serialised document (quoted attributes, LF line ends, decoded
// "&yen;"), so every layout gives the rows the command line gets.
// A list page behind the verification check: the add waits while the user
// passes it in the browser, then reads that page and the rest.
TEST_F(CollectWindowTest, VerificationPageHoldsTheAddUntilTheCheckIsPassed) {
  blockedPage_ = "2";
  QString opened;
  QTimer pass;
  QObject::connect(&pass, &QTimer::timeout, [&] {
    auto* browser = qobject_cast<VerificationBrowser*>(QApplication::activeModalWidget());
    if (!browser) return;
    // The page the check window shows (the engine may ask for an icon besides).
    for (const auto& request : site_.Requests())
      if (request.path != "/favicon.ico") opened = QString::fromStdString(request.target);
    blockedPage_.clear();  // the user slides the slider
    browser->findChild<QAbstractButton*>(QStringLiteral("验证完成"))->click();
  });
  pass.start(20);
  AddButton()->click();
  pass.stop();
  EXPECT_TRUE(opened.contains(QStringLiteral("pageNum=2"))) << opened.toStdString();
  EXPECT_EQ(window_->RowCount(), 6) << "every page read, the blocked one after the check";
  EXPECT_TRUE(Log().contains(QStringLiteral("第 2 页读到 4 个宝贝，新增 4 个")));
  EXPECT_TRUE(Log().contains(QStringLiteral("  遇到阿里验证页面，请在浏览器中完成验证：")));
  EXPECT_FALSE(controller_->collector().StoppedAtBlock());
}

// An address that finds nothing says so where the user is looking, not only
// on the hidden log tab.
TEST_F(CollectWindowTest, WrongAddressShowsItsMessageInTheStatusBar) {
  window_->SelectTopBarItem(2);  // 单个采集
  window_->collectionPage()->addressBox()->setText(QString::fromStdString(site_.Url("/none.html")));
  AddButton()->click();
  EXPECT_EQ(window_->RowCount(), 0);
  EXPECT_EQ(window_->statusBar()->currentMessage(),
            QStringLiteral("这不是1688的宝贝地址，请粘贴1688宝贝页的地址！"));
  // The next add starts with a clean status line.
  window_->SelectTopBarItem(4);  // 店铺采集
  window_->collectionPage()->addressBox()->setText(QString::fromStdString(site_.Url("/")));
  AddButton()->click();
  EXPECT_GT(window_->RowCount(), 0);
  EXPECT_TRUE(window_->statusBar()->currentMessage().isEmpty())
      << window_->statusBar()->currentMessage().toStdString();
}

// A title with line breaks is kept on one line, so an exported list imports whole.
TEST_F(CollectWindowTest, TitleLineBreaksBecomeSpaces) {
  WindowCollectHost host(*window_);
  host.AppendRow(ItemRow{"夏季\r\n新款\n连衣裙", "", "http://127.0.0.1/offer/1.html", "1"});
  ASSERT_EQ(window_->RowCount(), 1);
  EXPECT_EQ(window_->Rows()[0].name, "夏季  新款 连衣裙");
}

TEST_F(CollectWindowTest, EveryListLayoutReadsAsSent) {
  listPages_ = {"list_plain.html", "list_shopfront.html", "list_street.html"};
  std::vector<ItemRow> expected;
  for (const std::string& file : listPages_) {
    const ListingPage page = ParseListingPage(PageText(Fixture(file)));
    ASSERT_FALSE(page.rows.empty()) << file;
    expected.insert(expected.end(), page.rows.begin(), page.rows.end());
  }
  AddButton()->click();
  EXPECT_EQ(window_->Rows(), expected);
}

TEST_F(CollectWindowTest, FiftyPageShopAsksForTheRange) {
  firstPage_ = "shop_first_50.html";
  QStringList errors;
  // Answer the modal window as a user would: a start past the end, then 49 to 50.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* window = qobject_cast<PageRangeWindow*>(QApplication::activeModalWidget());
    if (!window) return;
    answer.stop();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("待列出宝贝数量太多！"));
    EXPECT_TRUE(window->pageCountLabel()->text().startsWith(QStringLiteral("共 50 页")));
    EXPECT_EQ(window->toBox()->text(), QStringLiteral("50"));  // every page chosen
    window->fromBox()->setText(QStringLiteral("40"));
    window->toBox()->setText(QStringLiteral("37"));
    window->okButton()->click();
    errors << window->errorLabel()->text();
    window->fromBox()->setText(QStringLiteral("49"));
    window->toBox()->setText(QStringLiteral("50"));
    window->okButton()->click();
  });
  answer.start(20);
  AddButton()->click();

  EXPECT_EQ(errors, QStringList{QStringLiteral("起始页大于结束页！请修改！")});
  EXPECT_TRUE(Log().contains(QStringLiteral("正在读取宝贝列表 第：  49 /50 页")));
  EXPECT_FALSE(Log().contains(QStringLiteral("第：  48 /50 页")));
  // Page 49 is the shop-street layout (2 rows), page 50 the new-Tmall layout (4 rows).
  EXPECT_EQ(window_->RowCount(), 6);
}

// Cancelling the range ends the enumeration at once: nothing is read, the
// log says why.
TEST_F(CollectWindowTest, CancellingThePageRangeEndsTheAdd) {
  firstPage_ = "shop_first_50.html";
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* window = qobject_cast<PageRangeWindow*>(QApplication::activeModalWidget());
    if (!window) return;
    answer.stop();
    window->reject();  // Esc, the close button and 取消 all come here
  });
  answer.start(20);
  AddButton()->click();
  EXPECT_EQ(window_->RowCount(), 0);
  EXPECT_FALSE(Log().contains(QStringLiteral("正在读取宝贝列表 第：")));
  EXPECT_TRUE(Log().contains(QStringLiteral("读取宝贝列表已取消")));
  EXPECT_TRUE(AddButton()->isEnabled());
}

TEST(PageRangeWindowTest, TakesOnlyAValidRange) {
  PageRangeWindow window(145);
  window.show();
  // Every page is chosen; the advice about blocks stays as a note, and neither
  // text names a span the proposal would break.
  EXPECT_EQ(window.fromBox()->text(), QStringLiteral("1"));
  EXPECT_EQ(window.toBox()->text(), QStringLiteral("145"));
  const QString prompt = window.findChild<QLabel*>(QStringLiteral("rangePrompt"))->text();
  const QString note = window.findChild<QLabel*>(QStringLiteral("rangeNote"))->text();
  EXPECT_TRUE(prompt.contains(QStringLiteral("全部页面")));
  EXPECT_TRUE(note.contains(QStringLiteral("锁定IP")));
  EXPECT_FALSE(prompt.contains(QStringLiteral("35")) || note.contains(QStringLiteral("35")));
  struct Case {
    const char* from;
    const char* to;
    const char* error;  // "" : accepted
  };
  const Case cases[] = {
      {"145", "145", "起始页或结束页输入有误！请修改！"},
      {"x", "10", "起始页或结束页输入有误！请修改！"},
      {"20", "10", "起始页大于结束页！请修改！"},
      {"1", "145", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    window.fromBox()->setText(QString::fromUtf8(c.from));
    window.toBox()->setText(QString::fromUtf8(c.to));
    window.okButton()->click();
    const bool accepted = *c.error == '\0';
    EXPECT_EQ(window.errorLabel()->isVisible(), !accepted);
    if (!accepted) {
      EXPECT_EQ(window.errorLabel()->text(), QString::fromUtf8(c.error));
      EXPECT_TRUE(window.isVisible());
      // Typing anew takes the complaint away.
      QTest::keyClick(window.toBox(), Qt::Key_0);
      EXPECT_FALSE(window.errorLabel()->isVisible());
    }
  }
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.result(), QDialog::Accepted);
  EXPECT_EQ(window.from(), 1);
  EXPECT_EQ(window.to(), 145);
}

}  // namespace
}  // namespace plexomar::ui
