// Adding shops, categories and items from the fake marketplace over loopback,
// with the plain-request browser the command line uses.
#include <gtest/gtest.h>

#include <algorithm>

#include "collect/collector.h"
#include "collect/default_fetchers.h"
#include "fakesite/fake_site.h"
#include "support/test_support.h"
#include "unit/collect/collect_fakes.h"

namespace plexomar {
namespace {

using fakesite::FakeSite;
using test::RecordingHost;

// Gives the fixture's bytes exactly as stored, with no conversion, so the charset under test
// reaches the collector undisturbed.
std::string Fixture(const std::string& name) {
  return test::ReadFileBytes(test::TestDataDir() / "collect" / name);
}

// Puts head in front of the fixture's bytes and names GBK in the Content-Type, whatever head
// itself claims. It returns nothing, which lets handlers leave early with "return ServeGbk(...)".
void ServeGbk(fakesite::Response& res, const std::string& file, const std::string& head = "") {
  res.set_content(head + Fixture(file), "text/html; charset=GBK");
}

// List page i of the fake shop: the four layouts in turn.
std::string ListFixture(int page) {
  // The order matters: the tests' expected ids and prices depend on which layout each page number
  // gets.
  static const char* files[] = {"list_plain.html", "list_shopfront.html", "list_street.html",
                                "list_tmall.html"};
  // Pages count from 1: page 1 gives list_plain.html, page 4 list_tmall.html, and page 5 starts
  // over. Page 0 would index before the array.
  return files[(page - 1) % 4];
}

// Runs a real collector against a loopback shop and checks what the host recorded: log lines, rows
// and the totals it was asked about. The handlers read firstPage_ and listHead_ at request time,
// so a test can still choose fixtures after SetUp has started the site, as long as it does so
// before AddToList.
class CollectFakesiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.Get("/page/offerlist\\.htm",
              [this](const fakesite::Request& req, fakesite::Response& res) {
                // The first request carries no pageNum and gets the page that tells the collector
                // the totals; requests with a pageNum get a list layout.
                if (!req.has_param("pageNum")) return ServeGbk(res, firstPage_, listHead_);
                ServeGbk(res, ListFixture(std::stoi(req.get_param_value("pageNum"))), listHead_);
              });
    site_.Get("/search\\.htm", [this](const fakesite::Request& req, fakesite::Response& res) {
      if (!req.has_param("pageNum")) return ServeGbk(res, "category_first.html");
      // Recorded after the check above, so the category's opening request leaves no entry.
      categoryQueries_.push_back(req.get_param_value("scid") + "/" +
                                 req.get_param_value("pageNum"));
      ServeGbk(res, ListFixture(std::stoi(req.get_param_value("pageNum"))));
    });
    site_.Get("/offer/123\\.html", [](const fakesite::Request&, fakesite::Response& res) {
      ServeGbk(res, "item_123.html");
    });
    // GBK pages whose head claims UTF-8: the answer's Content-Type says better.
    site_.Get("/offer/124\\.html", [](const fakesite::Request&, fakesite::Response& res) {
      res.set_content("<meta charset=\"utf-8\">" + Fixture("item_123.html"),
                      "text/html; charset=GBK");
    });
    ASSERT_TRUE(site_.Start());
    install_.loaderPassMs = 5;
    // The extra digit lengthens the port, so port 8080 would read 80801. SingleItemPage sets the
    // site's own address instead.
    install_.itemDetail = site_.BaseUrl() + "1";  // a different port: not this shop
  }

  // Set host_ and install_ up before calling this; tests that change install_ do so first and then
  // build the collector.
  Collector MakeCollector() {
    return Collector(host_, browser_, install_,
                     ItemFetchers{FetchPageWithHttp, FetchPageWithComHttp}, FetchWithHttp);
  }

  // Gives the page numbers in the order the site lists its requests. Everything after "pageNum="
  // (8 characters) is taken, so it must be the last parameter: "?pageNum=10" gives "10".
  std::vector<std::string> ListPagesRequested() const {
    std::vector<std::string> pages;
    for (const auto& r : site_.Requests())
      if (r.target.find("pageNum=") != std::string::npos)
        pages.push_back(r.target.substr(r.target.find("pageNum=") + 8));
    return pages;
  }

  FakeSite site_;
  InstallSettings install_;
  RecordingHost host_;
  HttpPageBrowser browser_{FetchFollowingRedirects};
  std::string firstPage_ = "shop_first.html";
  std::string listHead_;  // put in front of every list page
  // One "scid/pageNum" entry for each category list page asked for, such as "9/1".
  std::vector<std::string> categoryQueries_;
};

TEST_F(CollectFakesiteTest, ShopOfThreePagesInThreeLayouts) {
  host_.mode = CollectionMode::Shop;
  MakeCollector().AddToList(site_.Url("/"));
  // The 11 is the shop's announced total; the 7 in the last log line counts the rows extracted:
  // three, two and two from the pages.
  EXPECT_EQ(host_.log.front(), "T  共搜索到：11 个商品\r\n");
  EXPECT_EQ(host_.log[1], "T  宝贝页码从第 1 页到第  3  页下载，总页码数是 3 页！\r\n");
  EXPECT_EQ(host_.log.back(), "T  宝贝下载完成 【共提取了：  7  个宝贝】\r\n");
  std::vector<std::string> ids, prices;
  for (const ItemRow& row : host_.rows) {
    ids.push_back(row.id);
    prices.push_back(row.price);
  }
  // Page 1: the recommendation after the pager is cut; page 2: the link without
  // an id keeps its price slot; page 3: shop-street prices.
  EXPECT_EQ(ids,
            (std::vector<std::string>{"1001", "1002", "1003", "2001", "2003", "3001", "3002"}));
  EXPECT_EQ(prices, (std::vector<std::string>{"19.90", "21.00", "58.00", "8.50", "6.00", "35.00",
                                              "88.00"}));
  EXPECT_EQ(host_.rows[0].name, "纯棉T恤 白色");  // read as GBK
  EXPECT_EQ(host_.rows[0].address, "http://127.0.0.1/offer/1001.html");
}

TEST_F(CollectFakesiteTest, AlternativeMarkersAndCategoryPages) {
  firstPage_ = "shop_first_alt.html";
  host_.mode = CollectionMode::Shop;
  MakeCollector().AddToList(site_.Url("/page/index.htm"));
  EXPECT_EQ(host_.log.front(), "T  共搜索到：8 个商品\r\n");
  EXPECT_EQ(ListPagesRequested(), (std::vector<std::string>{"1", "2"}));

  // A fresh host drops the first run's log and rows, so front() below is the second run's message.
  // The mode goes with them and must be set again.
  host_ = RecordingHost();
  host_.mode = CollectionMode::List;
  Collector collector = MakeCollector();
  // scid stands between two other parameters, which shows that it is picked out by name rather
  // than by position.
  collector.AddToList(site_.Url("/search.htm?x=1&scid=9&y=2"));
  EXPECT_EQ(host_.log.front(), "T  共搜索到：6 个商品\r\n");
  EXPECT_EQ(categoryQueries_, (std::vector<std::string>{"9/1", "9/2"}));
  EXPECT_EQ(collector.Source().host, "127.0.0.1:" + std::to_string(site_.port()));
}

TEST_F(CollectFakesiteTest, FiftyPagesReadInTheChosenRange) {
  firstPage_ = "shop_first_50.html";
  host_.mode = CollectionMode::Shop;
  // Both ends are included: 45 - 10 + 1 = 36 pages. The host is asked for the range once, with the
  // total of 50.
  host_.range = std::make_pair(10, 45);
  MakeCollector().AddToList(site_.Url("/"));
  EXPECT_EQ(host_.askedTotals, std::vector<int>{50});
  const std::vector<std::string> pages = ListPagesRequested();
  ASSERT_EQ(pages.size(), 36u);
  EXPECT_EQ(pages.front(), "10");
  EXPECT_EQ(pages.back(), "45");
}

TEST_F(CollectFakesiteTest, NewTmallLayoutLeavesTheLastPriceEmpty) {
  host_.mode = CollectionMode::List;
  // Kind 3 addresses are used unchanged, with the page number appended.
  site_.Get("/page/offerlist_4\\.htm", [](const fakesite::Request& req, fakesite::Response& res) {
    // SetUp's pattern for offerlist.htm does not match this address, so it needs its own handler.
    ServeGbk(res, req.has_param("pageNum") ? "list_tmall.html" : "shop_first_alt.html");
  });
  MakeCollector().AddToList(site_.Url("/page/offerlist_4.htm"));
  ASSERT_EQ(host_.rows.size(), 4u);  // no page count on the first page: one list page
  EXPECT_EQ(host_.rows[3], (ItemRow{"收纳袋", "", "http://127.0.0.1/offer/4004.html", "4004"}));
  // The row before the last still has its own price, so the missing one does not shift the others.
  EXPECT_EQ(host_.rows[2].price, "8.00");
}

TEST_F(CollectFakesiteTest, EveryListPageRedirectedToTheSecurityCheck) {
  FakeSite security;
  security.Get("/query\\.htm", [](const fakesite::Request&, fakesite::Response& res) {
    ServeGbk(res, "security_check.html");
  });
  ASSERT_TRUE(security.Start());
  install_.securityCheck = "127.0.0.1:" + std::to_string(security.port());
  // This handler has to take precedence over the one SetUp registered for the same path; otherwise
  // the list pages would be served and no lock would be logged. The first page is still answered,
  // so the collector learns that there are three pages.
  site_.Get("/page/offerlist\\.htm", [&](const fakesite::Request& req, fakesite::Response& res) {
    if (!req.has_param("pageNum")) return ServeGbk(res, firstPage_);
    res.set_redirect(security.Url("/query.htm?from=list"));
  });
  host_.mode = CollectionMode::Shop;
  MakeCollector().AddToList(site_.Url("/"));
  const auto locks = std::count(host_.log.begin(), host_.log.end(),
                                "T  线程：1  阿里锁定，请换账号登录或换IP或稍后再试！\r\n");
  EXPECT_EQ(locks, 3);  // three pages, each there at once and looked at once
  EXPECT_TRUE(host_.rows.empty());
  EXPECT_EQ(host_.log.back(), "T  宝贝下载完成 【共提取了：  0  个宝贝】\r\n");
}

TEST_F(CollectFakesiteTest, SingleItemPage) {
  host_.mode = CollectionMode::Item;
  install_.itemDetail = site_.BaseUrl();
  Collector collector = MakeCollector();
  collector.AddToList(site_.Url("/offer/123.html"));
  // No handler exists for this address. The same collector reports it in one log line and leaves
  // the row already added as it was.
  collector.AddToList(site_.Url("/offer/404.html"));
  EXPECT_EQ(host_.rows,
            (std::vector<ItemRow>{{"手工陶瓷茶杯 青花", "", site_.Url("/offer/123.html"), "123"}}));
  EXPECT_EQ(host_.log, (std::vector<std::string>{
                           "T  已添加宝贝：123 手工陶瓷茶杯 青花，列表中现在共有 1 个宝贝\r\n",
                           "T  宝贝不存在或已下架：" + site_.Url("/offer/404.html") + "\r\n"}));
}

TEST_F(CollectFakesiteTest, TheAnswersCharsetDecidesForItemsAndListPages) {
  host_.mode = CollectionMode::Item;
  MakeCollector().AddToList(site_.Url("/offer/124.html"));
  ASSERT_EQ(host_.rows.size(), 1u);
  EXPECT_EQ(host_.rows[0].name, "手工陶瓷茶杯 青花");

  host_ = RecordingHost();
  host_.mode = CollectionMode::Shop;
  // Each list page now claims UTF-8 in its head while its bytes and Content-Type are GBK.
  // Believing the head would garble the name checked below.
  listHead_ = "<meta charset=\"utf-8\">";
  MakeCollector().AddToList(site_.Url("/"));
  ASSERT_FALSE(host_.rows.empty());
  EXPECT_EQ(host_.rows[0].name, "纯棉T恤 白色");
}

TEST_F(CollectFakesiteTest, EmptyShopAndUnreachableShop) {
  firstPage_ = "shop_first_empty.html";
  host_.mode = CollectionMode::Shop;
  MakeCollector().AddToList(site_.Url("/"));
  EXPECT_EQ(host_.log,
            (std::vector<std::string>{"T  共搜索到：0 个商品\r\n", "T  该分类未识别到宝贝！\r\n"}));

  host_ = RecordingHost();
  host_.mode = CollectionMode::Shop;
  fakesite::Knobs empty;
  // The server keeps running here: the shop counts as unreachable because its answers have no
  // body. That gives the wrong-address message, unlike the shop above, whose page was read and
  // announced 0 items.
  empty.emptyBody = true;
  site_.SetKnobs(empty);
  MakeCollector().AddToList(site_.Url("/"));
  EXPECT_EQ(host_.log, std::vector<std::string>{"T  店铺地址输入不正确，未识别到宝贝！\r\n"});
}

}  // namespace
}  // namespace plexomar
