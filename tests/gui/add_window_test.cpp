// "添加到列表" through the real main window against the demo shop: an item
// already in the list is never added again, a slow item page leaves the window
// answering, 停止 ends an enumeration at once, 清空 and 生成数据包 ask before
// they interrupt one, and each kind of failed single add says its own words.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <regex>
#include <set>

#include "collect/default_fetchers.h"
#include "fakesite/demo_shop.h"
#include "gui/address_box.h"
#include "gui/collect_controller.h"
#include "gui/collection_page.h"
#include "shell_fixture.h"

namespace plexomar::ui::test {
namespace {

class AddWindowTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    fakesite::AddDemoShop(site_);
    ASSERT_TRUE(site_.Start());
    InstallSettings install;
    install.loaderPassMs = 20;
    install.itemDetail = site_.BaseUrl();  // 127.0.0.1: the shop itself is "localhost"
    window_ = std::make_unique<MainWindow>(install);
    controller_ = CollectController::Attach(*window_);
  }
  void TearDown() override {
    ShellTest::TearDown();
    site_.Stop();
  }

  void Add(int barItem, const std::string& address) {
    window_->SelectTopBarItem(barItem);
    window_->collectionPage()->addressBox()->setText(QString::fromStdString(address));
    Button("addToListButton")->click();  // returns when the add is over
  }
  QAbstractButton* Button(const char* name) {
    return qobject_cast<QAbstractButton*>(window_->Control(QString::fromUtf8(name)));
  }
  QString Log() const { return window_->collectionPage()->logBox()->toPlainText(); }
  QString Status() const { return window_->statusBar()->currentMessage(); }
  std::string Shop() const { return fakesite::DemoShopAddress(site_.port()); }
  std::string Item(int index) const {
    return site_.Url("/offer/" + fakesite::DemoOfferIds()[static_cast<std::size_t>(index)] +
                     ".html");
  }
  std::set<std::string> Ids() const {
    std::set<std::string> ids;
    for (const ItemRow& row : window_->Rows()) ids.insert(row.id);
    return ids;
  }
  int ListPageRequests() const {
    int n = 0;
    for (const auto& r : site_.Requests())
      if (r.target.find("pageNum=") != std::string::npos) ++n;
    return n;
  }
  // Runs `act` once, as soon as the enumeration has added its first rows.
  void OnceRowsArrive(QTimer& timer, const std::function<void()>& act) {
    QObject::connect(&timer, &QTimer::timeout, [this, &timer, act] {
      if (window_->RowCount() == 0) return;
      timer.stop();
      act();
    });
    timer.start(5);
  }

  fakesite::FakeSite site_;
  CollectController* controller_ = nullptr;
};

TEST_F(AddWindowTest, NoAddPathAddsARowTheListHolds) {
  Add(4, Shop());  // 店铺采集
  ASSERT_EQ(window_->RowCount(), 36) << Log().toStdString();
  // The older list layouts: a page's count line counts that page.
  EXPECT_TRUE(Log().contains(QStringLiteral("第 2 页读到 9 个宝贝，新增 9 个，重复跳过 0 个")));
  EXPECT_TRUE(Log().contains(QStringLiteral("列表中现在共有：  18  个宝贝")));

  // One of its categories adds nothing new and says so.
  const std::string home = FetchWithHttp(Shop());
  std::smatch category;
  ASSERT_TRUE(std::regex_search(home, category,
                                std::regex(R"(search\.htm\?search=y&scid=\d+&viewType=grid)")));
  window_->collectionPage()->logBox()->clear();
  Add(3, Shop() + category.str());  // 列表采集
  EXPECT_EQ(window_->RowCount(), 36);
  EXPECT_TRUE(Log().contains(QStringLiteral("宝贝下载完成 【共提取了：  0  个宝贝】")))
      << Log().toStdString();
  EXPECT_TRUE(Log().contains(QStringLiteral("已在列表中或重复的宝贝跳过了")));

  // The shop again, and a single item of it.
  Add(4, Shop());
  Add(2, Item(0));  // 单个采集
  EXPECT_EQ(window_->RowCount(), 36);
  EXPECT_EQ(Ids().size(), 36u);
  EXPECT_TRUE(Status().startsWith(QStringLiteral("这个宝贝已在列表中，没有重复添加：")))
      << Status().toStdString();
}

// A single item's row reads as the list page's row of that item: its name
// without the shop after it, and its price.
TEST_F(AddWindowTest, SingleItemRowMatchesItsListRow) {
  Add(4, Shop());
  ASSERT_FALSE(window_->Rows().empty());
  const ItemRow listed = window_->Rows().front();
  window_->collectionPage()->ClearRows();
  Add(2, listed.address);
  ASSERT_EQ(window_->RowCount(), 1) << Log().toStdString();
  const ItemRow single = window_->Rows().front();
  EXPECT_EQ(single.name, listed.name);
  EXPECT_EQ(single.id, listed.id);
  EXPECT_FALSE(single.price.empty());
}

TEST_F(AddWindowTest, WindowAnswersWhileASingleItemPageIsSlow) {
  fakesite::Knobs slow;
  slow.latency = std::chrono::milliseconds(1500);
  site_.SetPathKnobs("/offer/" + fakesite::DemoOfferIds()[0] + ".html", slow);
  QElapsedTimer sinceLastTick;
  qint64 longestGap = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout,
                   [&] { longestGap = std::max(longestGap, sinceLastTick.restart()); });
  sinceLastTick.start();
  tick.start(10);
  Add(2, Item(0));
  tick.stop();
  EXPECT_EQ(window_->RowCount(), 1) << Log().toStdString();
  EXPECT_LT(longestGap, 100);
}

TEST_F(AddWindowTest, StopEndsASlowSingleAddAtOnce) {
  fakesite::Knobs hang;
  hang.hang = true;
  site_.SetPathKnobs("/offer/" + fakesite::DemoOfferIds()[0] + ".html", hang);
  bool stopEnabled = false;
  QTimer::singleShot(200, [&] {
    stopEnabled = Button("stopButton")->isEnabled();
    Button("stopButton")->click();
  });
  Add(2, Item(0));
  EXPECT_TRUE(stopEnabled);
  EXPECT_EQ(window_->RowCount(), 0);
  EXPECT_TRUE(Log().contains(QStringLiteral("已停止添加宝贝")));
  EXPECT_TRUE(Button("addToListButton")->isEnabled());
  EXPECT_FALSE(Button("stopButton")->isEnabled());
}

TEST_F(AddWindowTest, StopEndsAnEnumerationAndKeepsWhatItFound) {
  int requestsAtStop = -1;
  bool stopEnabled = false;
  QTimer watch;
  OnceRowsArrive(watch, [&] {
    stopEnabled = Button("stopButton")->isEnabled();
    requestsAtStop = ListPageRequests();
    Button("stopButton")->click();
  });
  Add(4, Shop());
  EXPECT_TRUE(stopEnabled);
  EXPECT_GT(window_->RowCount(), 0);
  EXPECT_LT(window_->RowCount(), 36);
  EXPECT_EQ(ListPageRequests(), requestsAtStop) << "no list page after the stop";
  EXPECT_TRUE(Log().contains(
      QStringLiteral("已停止读取，读到的 %1 个宝贝留在列表中").arg(window_->RowCount())))
      << Log().toStdString();
  EXPECT_FALSE(Log().contains(QStringLiteral("宝贝下载完成")));
  EXPECT_TRUE(Button("addToListButton")->isEnabled());
}

// 清空 while a shop is read: 继续读取 drops the click, 停止读取 ends the
// reading and lets the click go ahead. 生成数据包 waits for the reading.
TEST_F(AddWindowTest, ClearAsksBeforeInterruptingAnEnumeration) {
  const struct {
    int answer;  // 0 继续读取, 1 停止读取
    int rowsAfter;
  } cases[] = {{0, 36}, {1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    window_->collectionPage()->ClearRows();
    questions_.clear();
    chooseAnswer_ = c.answer;
    QTimer watch;
    OnceRowsArrive(watch, [&] {
      EXPECT_FALSE(Button("generateButton")->isEnabled());
      Button("clearListButton")->click();
    });
    Add(4, Shop());
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_TRUE(questions_[0].text.startsWith(QStringLiteral("正在读取宝贝列表")));
    EXPECT_EQ(window_->RowCount(), c.rowsAfter);
    EXPECT_TRUE(Button("generateButton")->isEnabled());
  }
}

TEST_F(AddWindowTest, EachFailedSingleAddSaysWhy) {
  struct Case {
    std::string address;
    QString status;
  };
  const std::string other = "http://localhost:" + std::to_string(site_.port());
  const Case cases[] = {
      {other + "/nothing.html", QStringLiteral("这不是1688的宝贝地址，请粘贴1688宝贝页的地址！")},
      {site_.Url("/offer/999999999.html"),
       QStringLiteral("宝贝不存在或已下架：") +
           QString::fromStdString(site_.Url("/offer/999999999.html"))},
      {site_.Url("/page/offerlist.htm"), QStringLiteral("这个页面不是宝贝页，未识别到宝贝！")},
      {site_.Url("/cut/5000/10"),
       QStringLiteral("网络故障，宝贝页没有打开（请求失败），请检查网络后再试！")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Add(2, c.address);
    EXPECT_EQ(window_->RowCount(), 0);
    EXPECT_EQ(Status(), c.status);
  }
  // The next action starts with a clean status line.
  Add(2, Item(1));
  EXPECT_EQ(window_->RowCount(), 1);
  EXPECT_TRUE(Status().isEmpty()) << Status().toStdString();
}

}  // namespace
}  // namespace plexomar::ui::test
