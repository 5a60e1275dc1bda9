/*
 * Runs a Collector against a recording host, a scripted browser and two fake item clients, then
 * checks the log lines, rows and visited addresses they recorded. A test sets the host's mode and
 * serves its pages first, because AddToList does its whole work before it returns. Tests that loop
 * over cases share one fixture, so each turn puts a fresh host, and where needed a fresh browser,
 * in place before it builds its Collector. The log is compared as exact text, so a change to a
 * message or to the order of messages shows up here.
 */
#include "collect/collector.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "collect_fakes.h"

namespace plexomar {
namespace {

using test::RecordingHost;
using test::ScriptedBrowser;

// Markup of one offer in the plain list layout, where the id is carried by the link and the price
// by the em after the currency sign. Results can be joined to make a page of several items, as
// IdsOfMoreThanTwentyDigitsAreNotAdded does.
std::string PlainItem(const std::string& id, const std::string& name, const std::string& price) {
  return "<div class=title><a href=\"http://h/offer/" + id + ".html\" target=_blank>" + name +
         "</a></div>\r\n<DIV class=attributes></DIV><span>￥</span> <em>" + price + "</em>\r\n";
}

class CollectorTest : public ::testing::Test {
 protected:
  // With both times at zero the host still counts the loader's pauses, but its clock stands still,
  // which is why the progress lines expect 约 0 秒 as the remaining time.
  CollectorTest() {
    install_.loaderPassMs = 0;
    install_.securityCheck = "sec.1688.com";
    host_.pagePauseMs = 0;
  }

  // The lambdas read httpBody_ and comBody_ when they are called, so a test may set the bodies
  // after building the collector. Each address is recorded before the answer goes back, which lets
  // a test count calls even when the answer is empty.
  Collector MakeCollector() {
    ItemFetchers fetchers{[this](const std::string& url) {
                            httpFetched_.push_back(url);
                            return FetchedPage{httpBody_, url};
                          },
                          [this](const std::string& url) {
                            comFetched_.push_back(url);
                            return FetchedPage{comBody_, url};
                          }};
    return Collector(host_, browser_, install_, fetchers,
                     [](const std::string&) { return std::string(); });
  }

  // A shop at http://h/ whose first page declares `pages` pages; every list page holds one item.
  void ServeShop(const std::string& firstPage, int listPages) {
    browser_.pages["http://h/page/offerlist.htm"] = {firstPage};
    // Page i gets id 100 + i, so page 2 holds item 102 named p2 at 2.00 and no two pages repeat an
    // item. An address left unserved comes back from the browser as an empty page.
    for (int i = 1; i <= listPages; ++i)
      browser_.pages["http://h/page/offerlist.htm?&pageNum=" + std::to_string(i)] = {
          PlainItem(std::to_string(100 + i), "p" + std::to_string(i), std::to_string(i) + ".00")};
  }

  // Takes everything after "pageNum=", which is 8 characters long, so it relies on pageNum being
  // the last parameter of the address. The shop's first page has no such parameter and is left
  // out.
  std::vector<std::string> ListPagesVisited() const {
    std::vector<std::string> pages;
    for (const auto& url : browser_.visited)
      if (url.find("pageNum=") != std::string::npos)
        pages.push_back(url.substr(url.find("pageNum=") + 8));
    return pages;
  }

  InstallSettings install_;
  RecordingHost host_;
  ScriptedBrowser browser_;
  std::string httpBody_, comBody_;
  std::vector<std::string> httpFetched_, comFetched_;
};

// Both refusals are silent: nothing is logged, no item client is asked and no page is opened.
TEST_F(CollectorTest, NothingHappensForBlankAddressOrNoMode) {
  Collector collector = MakeCollector();
  host_.mode = CollectionMode::Item;
  for (const char* blank : {"", "   ", " \t "}) collector.AddToList(blank);
  host_.mode = CollectionMode::None;
  collector.AddToList("http://h/offer/1.html");
  EXPECT_TRUE(host_.log.empty());
  EXPECT_TRUE(httpFetched_.empty());
  EXPECT_TRUE(browser_.visited.empty());
}

TEST_F(CollectorTest, SingleItemAdd) {
  install_.itemDetail = "http://h";  // the marketplace's item host of this test
  // comCalls tells when the second client is asked: only after an empty first answer. A first
  // answer that has an offer id but no title counts as an answer, so that case expects 0 calls.
  struct Case {
    const char* what;
    std::string http, com;
    int comCalls;
    const char* line;  // nullptr: the item is added
  };
  const Case cases[] = {
      {"space in the title tag", "offer_id:\"123\", <title >Name</title>", "", 0, nullptr},
      {"first request empty, second client used", "", "offer_id:\"123\", <title>Name</title>", 1,
       nullptr},
      {"offer id but no title", "offer_id:\"123\",", "", 0,
       "T  这个页面不是宝贝页，未识别到宝贝！\r\n"},
      {"neither request answers", "", "", 1,
       "T  网络故障，宝贝页没有打开（没有回答），请检查网络后再试！\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_ = RecordingHost();
    // Has to follow the reset, since a new host starts in mode None and AddToList would then do
    // nothing.
    host_.mode = CollectionMode::Item;
    httpBody_ = c.http;
    comBody_ = c.com;
    comFetched_.clear();
    Collector collector = MakeCollector();
    collector.AddToList(" http://h/offer/123.html");
    EXPECT_EQ(static_cast<int>(comFetched_.size()), c.comCalls);
    if (!c.line) {
      // The row keeps the address as it was typed, leading space included, and has no price, which
      // a single item add leaves empty.
      EXPECT_EQ(host_.rows,
                (std::vector<ItemRow>{{"Name", "", " http://h/offer/123.html", "123"}}));
      EXPECT_EQ(host_.shownCounts, std::vector<int>{1});
      // An add that worked says so too, not only one that failed.
      EXPECT_EQ(host_.log,
                std::vector<std::string>{"T  已添加宝贝：123 Name，列表中现在共有 1 个宝贝\r\n"});
      EXPECT_EQ(collector.LastCounts().added, 1);
      // The same item again is not added twice, and the log says why.
      collector.AddToList("http://h/offer/123.html?spm=x");
      // The two addresses differ in the leading space and in the query, so the match is made on
      // the id 123 and not on the address text.
      EXPECT_EQ(host_.rows.size(), 1u);
      EXPECT_EQ(host_.log.back(), "T  这个宝贝已在列表中，没有重复添加：123\r\n");
      // The counts belong to the latest add alone: the 1 of the first add is replaced by 0, and
      // inList takes the duplicate.
      EXPECT_EQ(collector.LastCounts().added, 0);
      EXPECT_EQ(collector.LastCounts().inList, 1);
    } else {
      EXPECT_TRUE(host_.rows.empty());
      EXPECT_EQ(host_.log, std::vector<std::string>{c.line});
    }
  }
  // The hint text is taken as an address like any other, and it is none of the marketplace's.
  host_ = RecordingHost();
  host_.mode = CollectionMode::Item;
  httpBody_.clear();
  comBody_.clear();
  MakeCollector().AddToList("请输入宝贝地址");
  // httpFetched_ keeps the addresses of the earlier cases too, so only its last entry is compared.
  // The text is sent to the client before the log calls it a wrong address.
  EXPECT_EQ(httpFetched_.back(), "请输入宝贝地址");
  EXPECT_EQ(host_.log,
            std::vector<std::string>{"T  这不是1688的宝贝地址，请粘贴1688宝贝页的地址！\r\n"});
}

TEST_F(CollectorTest, UnrecognisedCategoryAndShopAddresses) {
  struct Case {
    CollectionMode mode;
    const char* address;
    const char* line;
  };
  const Case cases[] = {
      {CollectionMode::List, "http://h/x.htm?scid=5&y=1",
       "T  分类地址输入不正确，未识别到宝贝！\r\n"},
      {CollectionMode::List, "请输入列表地址", "T  分类地址输入不正确，未识别到宝贝！\r\n"},
      {CollectionMode::Shop, "http://detail.1688.com/offer/1.html",
       "T  店铺地址输入不正确，未识别到宝贝！\r\n"},
      {CollectionMode::Shop, "http://h", "T  店铺地址输入不正确，未识别到宝贝！\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    host_ = RecordingHost();
    host_.mode = c.mode;
    MakeCollector().AddToList(c.address);
    EXPECT_EQ(host_.log, std::vector<std::string>{c.line});
    EXPECT_TRUE(browser_.visited.empty());
  }
}

// Pins the whole log of an enumeration: two opening lines, four lines for each of the three pages
// (reading, result, list total, progress) and one closing line, 15 in all.
TEST_F(CollectorTest, ShopOfThreePagesWritesEveryLine) {
  ServeShop("<a class=\"erinfo_wplist\">3条</a> <b class=ui-page-s-len>3</b>", 3);
  host_.mode = CollectionMode::Shop;
  Collector collector = MakeCollector();
  // Nothing is served at index.htm. The collector goes to the shop's offerlist.htm instead, which
  // is where ServeShop puts the first page.
  collector.AddToList("http://h/page/index.htm");
  const std::vector<std::string> expected = {
      "T  共搜索到：3 个商品\r\n",
      "T  宝贝页码从第 1 页到第  3  页下载，总页码数是 3 页！\r\n",
      "T  线程：1  正在读取宝贝列表 第：  1 /3 页\r\n",
      "T  线程：1  第 1 页读到 1 个宝贝，新增 1 个，重复跳过 0 个\r\n",
      "T  线程：1  列表中现在共有：  1  个宝贝\r\n",
      "T  线程：1  进度：第 1 / 3 页，已读到 1 个宝贝，预计还需 约 0 秒\r\n",
      "T  线程：1  正在读取宝贝列表 第：  2 /3 页\r\n",
      "T  线程：1  第 2 页读到 1 个宝贝，新增 1 个，重复跳过 0 个\r\n",
      "T  线程：1  列表中现在共有：  2  个宝贝\r\n",
      "T  线程：1  进度：第 2 / 3 页，已读到 2 个宝贝，预计还需 约 0 秒\r\n",
      "T  线程：1  正在读取宝贝列表 第：  3 /3 页\r\n",
      "T  线程：1  第 3 页读到 1 个宝贝，新增 1 个，重复跳过 0 个\r\n",
      "T  线程：1  列表中现在共有：  3  个宝贝\r\n",
      "T  线程：1  进度：第 3 / 3 页，已读到 3 个宝贝，预计还需 约 0 秒\r\n",
      "T  宝贝下载完成 【共提取了：  3  个宝贝】\r\n",
  };
  EXPECT_EQ(host_.log, expected);
  ASSERT_EQ(host_.rows.size(), 3u);
  EXPECT_EQ(host_.rows[2], (ItemRow{"p3", "3.00", "http://h/offer/103.html", "103"}));
  EXPECT_EQ(host_.shownCounts, (std::vector<int>{1, 2, 3}));
  // Exactly one switch on and one off, so the front end is not left in its collecting state once
  // AddToList returns.
  EXPECT_EQ(host_.collecting, (std::vector<bool>{true, false}));
  EXPECT_EQ(collector.Source().host, "h");
  EXPECT_EQ(collector.Source().pagesRead, 3);
}

// A list line holds an id as the page gave it: only 1 to 20 digits go in.
TEST_F(CollectorTest, IdsOfMoreThanTwentyDigitsAreNotAdded) {
  // One id sits on the upper limit and one is past it. Both are on the same page, which shows that
  // the refused item does not keep the other from being added.
  const std::string twenty(20, '9'), longer(25, '9');
  browser_.pages["http://h/page/offerlist.htm"] = {"<b class=ui-page-s-len>1</b>"};
  browser_.pages["http://h/page/offerlist.htm?&pageNum=1"] = {PlainItem(twenty, "a", "1.00") +
                                                              PlainItem(longer, "b", "2.00")};
  host_.mode = CollectionMode::Shop;
  Collector collector = MakeCollector();
  collector.AddToList("http://h/page/index.htm");
  ASSERT_EQ(host_.rows.size(), 1u);
  EXPECT_EQ(host_.rows[0].id, twenty);
  EXPECT_NE(std::find(host_.log.begin(), host_.log.end(),
                      "T  线程：1  第 1 页有 1 个宝贝的编号不是 1 到 20 位数字，没有添加\r\n"),
            host_.log.end());
}

// A browser that has the page at once is not waited for: between list
// pages only the page pause and up to half of it again.
TEST_F(CollectorTest, PagesThatAreThereAtOnceComeAtThePagePause) {
  ServeShop("<a class=\"erinfo_wplist\">3条</a> <b class=ui-page-s-len>3</b>", 3);
  host_.mode = CollectionMode::Shop;
  host_.pagePauseMs = 100;
  // The loader makes no pauses of its own for such a browser, so each recorded pause is a page
  // pause, and with 100 ms set it must lie between 100 and 150.
  browser_.atOnce = true;
  MakeCollector().AddToList("http://h/page/index.htm");
  EXPECT_EQ(host_.rows.size(), 3u);
  ASSERT_EQ(host_.pauseLengths.size(), 3u);  // before pages 1, 2 and 3
  for (int ms : host_.pauseLengths) {
    EXPECT_GE(ms, 100);
    EXPECT_LE(ms, 150);
  }
}

// A category is read in three ways: an scid goes to the search page as scid, a category-77 path
// goes there as catId=77, and an offerlist_3 address is kept with the page number added to it.
TEST_F(CollectorTest, CategoryKindsReadTheirOwnAddresses) {
  struct Case {
    const char* address;
    const char* secondPage;
  };
  const Case cases[] = {
      {"http://h/search.htm?a=1&scid=5&b=2",
       "http://h/search.htm?&search=y&scid=5&viewType=grid&orderType=_hotsell&pageNum=2"},
      {"https://h/page/category-77.htm",
       "http://h/search.htm?&search=y&catId=77&viewType=grid&orderType=_hotsell&pageNum=2"},
      {"http://h/page/offerlist_3.htm", "http://h/page/offerlist_3.htm?&pageNum=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    host_ = RecordingHost();
    host_.mode = CollectionMode::List;
    browser_ = ScriptedBrowser();
    browser_.pages[c.address] = {
        "共搜索到<em>4</span></em>个符合条件的产品 <em class=\"page-count\">2</em>页"};
    MakeCollector().AddToList(c.address);
    // The address as given comes first, then list pages 1 and 2, so index 2 is the second list
    // page. The list pages are not served, and an empty page 1 does not keep page 2 from being
    // read.
    ASSERT_EQ(browser_.visited.size(), 3u);
    EXPECT_EQ(browser_.visited[0], c.address);
    EXPECT_EQ(browser_.visited[2], c.secondPage);
    EXPECT_EQ(host_.log[0], "T  共搜索到：4 个商品\r\n");
  }
}

// Covers what the first page alone decides. An empty page, a count of 0 without a page count, and
// an unknown layout end the add with nothing read. A count of 7 with a missing or unreadable page
// count is taken as one page.
TEST_F(CollectorTest, FirstPageRules) {
  struct Case {
    const char* what;
    CollectionMode mode;
    std::string firstPage;
    std::vector<std::string> log;  // lines up to the page reading
    int pagesRead;
  };
  const Case cases[] = {
      {"category, empty first page",
       CollectionMode::List,
       "",
       {"T  店铺地址输入不正确，未识别到宝贝！1\r\n"},
       0},
      {"shop, empty first page",
       CollectionMode::Shop,
       "",
       {"T  店铺地址输入不正确，未识别到宝贝！\r\n"},
       0},
      {"no page count, no items",
       CollectionMode::Shop,
       "erinfo_wplist\"> 0 条</a>",
       {"T  共搜索到：0 个商品\r\n", "T  该分类未识别到宝贝！\r\n"},
       0},
      {"no page count, items: one page",
       CollectionMode::Shop,
       "<em class=\"offer-count\">7</em>条",
       {"T  共搜索到：7 个商品\r\n", "T  宝贝页码从第 1 页到第  1  页下载，总页码数是 1 页！\r\n"},
       1},
      {"page count not a number",
       CollectionMode::Shop,
       "erinfo_wplist\">7条</a><em class=page-count>abc</em>页",
       {"T  共搜索到：7 个商品\r\n", "T  宝贝页码从第 1 页到第  1  页下载，总页码数是 1 页！\r\n"},
       1},
      {"a page of no known layout",
       CollectionMode::Shop,
       "<html>登录</html>",
       {"T  没有识别到宝贝列表（页面版式未知）：http://h/page/offerlist.htm\r\n"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_ = RecordingHost();
    host_.mode = c.mode;
    browser_ = ScriptedBrowser();
    const std::string address = "http://h/page/offerlist_1.htm";
    browser_.pages[address] = {c.firstPage};
    // The same content is served twice because the mode decides which address is opened: category
    // mode reads the address as given, while shop mode turns it into offerlist.htm.
    browser_.pages["http://h/page/offerlist.htm"] = {c.firstPage};
    Collector collector = MakeCollector();
    collector.AddToList(address);
    // Guards the next line, which takes the first c.log.size() entries and would run past the end
    // of a shorter log. Lines logged later, while pages are read, are not compared.
    ASSERT_GE(host_.log.size(), c.log.size());
    EXPECT_EQ(std::vector<std::string>(host_.log.begin(), host_.log.begin() + c.log.size()), c.log);
    EXPECT_EQ(collector.Source().pagesRead, c.pagesRead);
    EXPECT_TRUE(host_.askedTotals.empty());
  }
}

// Up to 35 pages are read without asking; from 36 on the host is asked for a range. With no range
// given, nothing is read and no range is logged.
TEST_F(CollectorTest, PageRangeWindowAboveThirtyFivePages) {
  struct Case {
    const char* pages;
    std::optional<std::pair<int, int>> range;
    std::vector<int> asked;
    int firstPage, lastPage;  // 0, 0: nothing read
  };
  // A page count too large for an int reaches the host as 2147483647, while the log line still
  // shows the digits as the page gave them.
  const Case cases[] = {
      {"35", std::nullopt, {}, 1, 35},
      {"36", std::make_pair(1, 36), {36}, 1, 36},
      {"50", std::make_pair(10, 45), {50}, 10, 45},
      {"50", std::nullopt, {50}, 0, 0},  // no range given (the command line without --from/--to)
      {"99999999999", std::make_pair(1, 2), {2147483647}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    host_ = RecordingHost();
    host_.mode = CollectionMode::Shop;
    host_.range = c.range;
    browser_ = ScriptedBrowser();
    ServeShop(std::string("<em class=page-count>") + c.pages + "</em>页", 50);
    MakeCollector().AddToList("http://h/");
    EXPECT_EQ(host_.askedTotals, c.asked);
    const std::vector<std::string> read = ListPagesVisited();
    // The range is logged once chosen, as chosen; without one it is not logged.
    const auto ranges = std::count_if(host_.log.begin(), host_.log.end(), [](const std::string& l) {
      return l.find("宝贝页码从第") != std::string::npos;
    });
    if (c.lastPage == 0) {
      EXPECT_TRUE(read.empty());
      EXPECT_EQ(ranges, 0);
      continue;
    }
    EXPECT_EQ(ranges, 1);
    if (c.range) {
      EXPECT_NE(std::find(host_.log.begin(), host_.log.end(),
                          "T  宝贝页码从第 " + std::to_string(c.firstPage) + " 页到第  " +
                              std::to_string(c.lastPage) + "  页下载，总页码数是 " + c.pages +
                              " 页！\r\n"),
                host_.log.end());
    }
    // Both ends are read, so 10 to 45 makes 45 - 10 + 1 = 36 pages. Each page serves one item,
    // which makes the closing total equal to the number of pages.
    ASSERT_EQ(static_cast<int>(read.size()), c.lastPage - c.firstPage + 1);
    EXPECT_EQ(read.front(), std::to_string(c.firstPage));
    EXPECT_EQ(read.back(), std::to_string(c.lastPage));
    EXPECT_EQ(host_.log.back(),
              "T  宝贝下载完成 【共提取了：  " + std::to_string(read.size()) + "  个宝贝】\r\n");
  }
}

TEST_F(CollectorTest, ClicksAndModeChangesDuringAnEnumeration) {
  ServeShop("<em class=page-count>3</em>页", 3);
  host_.mode = CollectionMode::Shop;
  Collector collector = MakeCollector();
  int clicks = 0;
  // Runs inside the outer AddToList, so the second call re-enters the same collector. The counter
  // passes 20 just once, on the 21st event, which keeps the click from repeating and is why one
  // refusal line is expected.
  host_.onEvents = [&] {
    // The user presses the button again and switches the navigation bar while pages load.
    if (clicks++ == 20) {
      host_.mode = CollectionMode::List;
      collector.AddToList("http://h/page/offerlist_9.htm");
    }
  };
  collector.AddToList("http://h/");
  EXPECT_EQ(host_.rows.size(), 3u);
  EXPECT_EQ(std::count(host_.log.begin(), host_.log.end(),
                       "T  正在读取宝贝列表，请等本次读取完成后再添加！\r\n"),
            1);
  // The enumeration keeps the kind of source it started with: the switch to List and the address
  // offerlist_9.htm leave the remaining shop pages as they were.
  EXPECT_EQ(ListPagesVisited(), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(browser_.visited.back(), "http://h/page/offerlist.htm?&pageNum=3");
  EXPECT_FALSE(collector.Collecting());
}

TEST_F(CollectorTest, SecurityCheckOnEveryPageEndsAfterTheLastPass) {
  // Serves the first page only. The two list pages are set below with 1000 checks before
  // completion, more than the loader makes, so they stay on the check address until it gives up.
  ServeShop("<em class=page-count>2</em>页", 0);
  for (int i = 1; i <= 2; ++i)
    browser_.pages["http://h/page/offerlist.htm?&pageNum=" + std::to_string(i)] = {
        "<html>check</html>", "http://sec.1688.com/query", 1000};
  host_.mode = CollectionMode::Shop;
  MakeCollector().AddToList("http://h/");
  // Each list page gives 15 lock lines, one for each of its 16 passes but one, and two pages make
  // 30.
  EXPECT_EQ(std::count(host_.log.begin(), host_.log.end(),
                       "T  线程：1  阿里锁定，请换账号登录或换IP或稍后再试！\r\n"),
            30);
  EXPECT_TRUE(host_.rows.empty());
  EXPECT_EQ(host_.log.back(), "T  宝贝下载完成 【共提取了：  0  个宝贝】\r\n");
  // The first page takes the minimum of 3 passes and each list page all 16, with 5 pauses to a
  // pass: 35 * 5 = 175. The zero page pause adds none.
  EXPECT_EQ(host_.pauses, (3 + 16 + 16) * 5);
}

}  // namespace
}  // namespace plexomar
