// Today's shops through the gateway, with a browser double that plays the
// shop's answers and a host that records what it is told.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <set>

#include "collect/collector.h"
#include "collect_fakes.h"

namespace plexomar {
namespace {

// The fields are pasted into the JSON answer without escaping, so they must not hold quotes or
// backslashes.
struct Offer {
  std::string id, name, price;
};

// A shop as its gateway answers it: offers by page, refusals on demand.
struct FakeGateway {
  std::vector<std::vector<Offer>> pages;  // pages[0] is page 1
  // Set apart from the pages so that a shop can claim more offers than it lists.
  int offerCount = -1;                    // -1: the sum of the pages
  // The one interface this gateway knows. A list call to another gets the API_NOT_FOUND answer.
  std::string api = "mtop.alibaba.alisite.cbu.server.ModuleAsyncService";
  int tokenEmptyCalls = 0;  // calls answered FAIL_SYS_TOKEN_EMPTY first
  int riskFromPage = 0;     // 0: none; else this page and later refused until passed
  bool passed = false;
  std::vector<std::string> requests;  // api + " " + pageNum of each call
  // Category calls add nothing here, so params[0] is the first list call even when requests[0] is
  // "topnav".
  std::vector<std::string> params;    // the params text (memberId, appdata) of each call
  std::string opened;

  // Answers one call, with the checks in a fixed order: category tree, token, interface, risk
  // control, then the offers. A list call is recorded before it can be refused, so refused calls
  // and their repeats both show in requests.
  std::string Answer(const std::string& requestJson) {
    simdjson::dom::parser parser;
    simdjson::dom::element request = parser.parse(requestJson);
    const std::string api{std::string_view(request["api"])};
    simdjson::dom::element data = request["data"];
    std::string appdata, params;
    // The two interfaces nest their parameters differently. The older one has memberId beside an
    // appdata text; the other packs everything into one params text with appdata as an object
    // inside, so the page number is looked up in two places below.
    if (api == "mtop.1688.shop.data.get") {
      appdata = std::string(std::string_view(data["appdata"]));
      params = std::string(std::string_view(data["memberId"])) + " " + appdata;
    } else {
      params = std::string(std::string_view(data["params"]));
    }
    if (api != "mtop.1688.shop.data.get" &&
        std::string_view(data["componentKey"]) == "wp_pc_common_topnav") {
      requests.push_back("topnav");
      return R"({"data":{"category":{"offerCategoryList":[{"id":"c1","name":"工具","count":"3",)"
             R"("children":[{"id":"c11","name":"手工具","fullName":"工具 > 手工具","count":"2"}]}]}},)"
             R"("ret":["SUCCESS::调用成功"]})";
    }
    // The inner text gets its own parser because parsing again with the first one would invalidate
    // request and data, which point into its memory.
    simdjson::dom::parser inner;
    simdjson::dom::element p = inner.parse(api == "mtop.1688.shop.data.get" ? appdata : params);
    const int64_t page = api == "mtop.1688.shop.data.get" ? int64_t(p["pageNum"])
                                                          : int64_t(p["appdata"]["pageNum"]);
    requests.push_back(api + " " + std::to_string(page));
    // The local params and api hide the members of the same name, so this-> is needed here and in
    // the interface check below.
    this->params.push_back(params);
    if (tokenEmptyCalls > 0) {
      --tokenEmptyCalls;
      return R"({"ret":["FAIL_SYS_TOKEN_EMPTY::令牌为空"],"data":{}})";
    }
    if (api != this->api) return R"({"ret":["FAIL_SYS_API_NOT_FOUNDED::API不存在"],"data":{}})";
    // With riskFromPage at 2, page 1 is answered and page 2 is refused with an address ending in
    // p=2, until passed is set.
    if (riskFromPage > 0 && page >= riskFromPage && !passed)
      return R"({"ret":["FAIL_SYS_USER_VALIDATE","RGV587_ERROR::SM::哎哟喂,被挤爆啦,请稍后重试"],)"
             R"("data":{"url":"http://gw/_____tmd_____/punish?p=)" +
             std::to_string(page) + R"("}})";
    int total = 0;
    for (const auto& offers : pages) total += static_cast<int>(offers.size());
    std::string list;
    // A page past the end is still a success with an empty offerList, the way a shop's list runs
    // out, and not an error.
    if (page >= 1 && page <= static_cast<int64_t>(pages.size()))
      for (const Offer& o : pages[page - 1])
        list += std::string(list.empty() ? "" : ",") + R"({"id":")" + o.id + R"(","subject":")" +
                o.name + R"(","offerPrice":")" + o.price + "\"}";
    return R"({"data":{"content":{"offerCount":")" +
           std::to_string(offerCount >= 0 ? offerCount : total) + R"(","offerList":[)" + list +
           R"(]}},"ret":["SUCCESS::调用成功"]})";
  }
};

// Passes calls on to a gateway it does not own. The requests and refusals therefore stay in the
// fixture after the collector's browser is gone.
class GatewayBrowser : public ShopBrowser {
 public:
  explicit GatewayBrowser(FakeGateway& gateway) : gateway_(gateway) {}
  std::string Open(const std::string& url) override {
    gateway_.opened = url;
    return {};
  }
  std::string Call(const std::string& requestJson) override {
    // Zero means dead, a positive number counts down and -1 has no limit. After AnswerOnly(3)
    // three calls are answered and the fourth returns an empty text.
    if (answersLeft_ == 0) return {};
    if (answersLeft_ > 0) --answersLeft_;
    return gateway_.Answer(requestJson);
  }
  // Turns to "gone" as soon as the last allowed answer has been given, before another call fails.
  // That answer must still be used, as the 90 rows of the three-answer case show.
  std::string Failure() const override { return answersLeft_ == 0 ? "gone" : ""; }
  /// The browser answers this many calls, then never again (-1: always).
  void AnswerOnly(int calls) { answersLeft_ = calls; }

 private:
  FakeGateway& gateway_;
  int answersLeft_ = -1;
};

class GatewayHost : public test::RecordingHost {
 public:
  // True tells the collector to go on. onPass runs before the return so that the gateway already
  // lets the repeated call through.
  bool PageBlocked(const std::string& url) override {
    blocked.push_back(url);
    if (!passChecks) return false;
    if (onPass) onPass();
    return true;
  }
  bool HasItemId(const std::string& id) const override {
    for (const ItemRow& row : rows)
      if (row.id == id) return true;
    return false;
  }
  // The result is an index into the offered categories, and -1 means that none was chosen.
  int ChooseShopCategory(const std::vector<GatewayCategory>& categories) override {
    offered = categories;
    return choice;
  }
  bool passChecks = false;
  int choice = -1;
  std::vector<GatewayCategory> offered;
  std::function<void()> onPass;
  std::vector<std::string> blocked;
};

// Has a member id but no item markup, so the offers can come only from the gateway, and the id
// must turn up in the call parameters.
const char* const kTodayPage =
    R"(<html><body><div id="app"></div><script>window.__STORE_DATA={"memberId":"b2b-77shop"}</script></body></html>)";

class GatewayCollectTest : public ::testing::Test {
 protected:
  GatewayCollectTest() {
    install_.loaderPassMs = 100;
    install_.itemDetail = "https://detail.1688.com";
    host_.mode = CollectionMode::Shop;
  }
  // Builds a new collector for each run and copies its end state into the fixture, since the
  // collector is gone when this returns. Without a browser no factory is set, which leaves the
  // collector with no gateway to ask.
  void Run(const std::string& address, bool withBrowser = true) {
    Collector collector(host_, browser_, install_, {}, [](const std::string&) { return std::string(); });
    if (withBrowser)
      collector.SetShopBrowserFactory([this] {
        ++browsersStarted_;
        // The first page's own load pauses as list pages do; the gateway's pace counts from here.
        pausesAtStart_ = host_.pauses;
        pausedMsAtStart_ = host_.pausedMs;
        auto browser = std::make_unique<GatewayBrowser>(gateway_);
        // answers_ is read when the collector asks for its browser, so a test has to set it before
        // Run.
        browser->AnswerOnly(answers_);
        return browser;
      });
    collector.AddToList(address);
    stoppedAtBlock_ = collector.StoppedAtBlock();
    browserFailure_ = collector.BrowserFailure();
  }
  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    for (const ItemRow& row : host_.rows) ids.push_back(row.id);
    return ids;
  }
  bool Logged(const std::string& text) const {
    for (const std::string& line : host_.log)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // Both ends are included: Offers(1, 30) gives 30 offers with ids 900001 to 900030. Ranges that
  // overlap produce the same id twice.
  static std::vector<Offer> Offers(int from, int to) {
    std::vector<Offer> offers;
    for (int i = from; i <= to; ++i)
      offers.push_back({std::to_string(900000 + i), "商品" + std::to_string(i), "1.50"});
    return offers;
  }

  InstallSettings install_;
  GatewayHost host_;
  test::ScriptedBrowser browser_;
  FakeGateway gateway_;
  int browsersStarted_ = 0;
  int pausesAtStart_ = 0, pausedMsAtStart_ = 0;
  bool stoppedAtBlock_ = false;
  int answers_ = -1;  // calls the browser answers before it dies (-1: all)
  std::string browserFailure_;
};

TEST_F(GatewayCollectTest, EveryOfferOnceAtThePagePaceWithOneLinePerPage) {
  browser_.pages["http://h/page/offerlist.htm"] = {kTodayPage};
  gateway_.pages = {Offers(1, 30), Offers(30, 59), Offers(60, 61)};  // 30 is on pages 1 and 2
  gateway_.offerCount = 61;
  gateway_.tokenEmptyCalls = 1;                                      // the token handshake
  // Makes page 1 give 29 new rows out of 30. Page 2 also gives 29, since offer 30 was on page 1,
  // and page 3 gives 2: 60 added and 61 in the list.
  host_.rows.push_back({"已有", "", "x", "900005"});                 // already in the list
  Run("http://h/");

  EXPECT_EQ(browsersStarted_, 1);
  EXPECT_EQ(gateway_.opened, "http://h/page/offerlist.htm");
  const std::vector<std::string> requests = {
      "mtop.alibaba.alisite.cbu.server.ModuleAsyncService 1",
      "mtop.alibaba.alisite.cbu.server.ModuleAsyncService 1",
      "mtop.alibaba.alisite.cbu.server.ModuleAsyncService 2",
      "mtop.alibaba.alisite.cbu.server.ModuleAsyncService 3"};
  // Page 1 appears twice because the token refusal makes the collector repeat the same call.
  EXPECT_EQ(gateway_.requests, requests);
  EXPECT_NE(gateway_.params[0].find("\"memberId\":\"b2b-77shop\""), std::string::npos);

  std::vector<std::string> ids = Ids();
  ASSERT_EQ(ids.size(), 61u);  // 1 before + 61 offers - 1 already there
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  // Index 1 is the first collected row, as index 0 holds the one put in before the run.
  EXPECT_EQ(host_.rows[1],
            (ItemRow{"商品1", "1.50", "https://detail.1688.com/offer/900001.html", "900001"}));
  // After each answer but the last, the page pause and up to half of it again.
  const std::vector<int> pauses(host_.pauseLengths.begin() + pausesAtStart_,
                                host_.pauseLengths.end());
  // Four calls but two pauses: the repeat after the token refusal is made without one, and nothing
  // is waited for after page 3.
  ASSERT_EQ(pauses.size(), 2u);
  for (int ms : pauses) {
    EXPECT_GE(ms, kDefaultPagePauseMs);
    EXPECT_LE(ms, kDefaultPagePauseMs * 3 / 2);
  }
  EXPECT_EQ(host_.keptRowCounts, (std::vector<int>{30, 59, 61}));  // each page's rows kept at once
  EXPECT_TRUE(Logged("  共搜索到：61 个商品\r\n"));
  EXPECT_TRUE(Logged("  宝贝页码从第 1 页到第  3  页下载，总页码数是 3 页！\r\n"));
  EXPECT_TRUE(Logged("  线程：1  第 1 页读到 30 个宝贝，新增 29 个，重复跳过 1 个\r\n"));
  EXPECT_TRUE(Logged("  线程：1  第 2 页读到 30 个宝贝，新增 29 个，重复跳过 1 个\r\n"));
  EXPECT_TRUE(Logged("  线程：1  第 3 页读到 2 个宝贝，新增 2 个，重复跳过 0 个\r\n"));
  EXPECT_TRUE(Logged("  宝贝下载完成 【共提取了：  60  个宝贝】\r\n"));  // this enumeration's
  EXPECT_TRUE(Logged("  线程：1  列表中现在共有：  61  个宝贝\r\n"));
  EXPECT_TRUE(Logged("  已在列表中或重复的宝贝跳过了 2 个\r\n"));
}

TEST_F(GatewayCollectTest, CategoryAddressAsksForItsCategoryAndStopsAtAnEmptyPage) {
  host_.mode = CollectionMode::List;
  const std::string address = "http://h/page/offerlist.htm?spm=1&catId=123&sortType=price&x=1";
  browser_.pages[address] = {kTodayPage};
  gateway_.pages = {Offers(1, 30), {}};
  // 90 offers at 30 to a page would be 3 pages. Page 2 comes back empty, so page 3 is not asked
  // for and two requests remain.
  gateway_.offerCount = 90;  // a total that overstates: the empty page ends the list
  Run(address);
  EXPECT_EQ(gateway_.opened, address);
  EXPECT_EQ(Ids().size(), 30u);
  EXPECT_EQ(gateway_.requests.size(), 2u);
  // The category and the sort order are taken from the address and handed to the gateway; the
  // address is also opened unchanged.
  EXPECT_NE(gateway_.params[0].find("\"catId\":\"123\""), std::string::npos);
  EXPECT_NE(gateway_.params[0].find("\"sortType\":\"price\""), std::string::npos);
  EXPECT_TRUE(Logged("  宝贝下载完成 【共提取了：  30  个宝贝】\r\n"));
}

TEST_F(GatewayCollectTest, RiskControlStopsKeepingRowsOrContinuesFromThatPageOncePassed) {
  for (bool pass : {false, true}) {
    SCOPED_TRACE(pass);
    // The loop shares one fixture, so host and gateway start afresh each turn; otherwise rows and
    // refusals of the first turn would carry over. The mode and onPass must be set again after
    // this.
    host_ = GatewayHost{};
    host_.mode = CollectionMode::Shop;
    gateway_ = FakeGateway{};
    browser_.pages["http://h/page/offerlist.htm"] = {kTodayPage};
    gateway_.pages = {Offers(1, 30), Offers(31, 60), Offers(61, 62)};
    gateway_.riskFromPage = 2;
    host_.passChecks = pass;
    host_.onPass = [this] { gateway_.passed = true; };
    Run("http://h/");
    EXPECT_EQ(host_.blocked, std::vector<std::string>{"http://gw/_____tmd_____/punish?p=2"});
    EXPECT_EQ(stoppedAtBlock_, !pass);
    // Without a pass, the 30 rows of page 1 stay. With one, all 30 + 30 + 2 offers are read, and
    // none is read twice.
    EXPECT_EQ(Ids().size(), pass ? 62u : 30u);
    EXPECT_TRUE(Logged("  遇到阿里验证页面，请在浏览器中完成验证：http://gw/_____tmd_____/punish?p=2\r\n"));
    if (pass) {
      // Page 2 is asked for again after the check, and page 1 is not. The pass makes four
      // requests, so stepping back three from the end stays in range.
      const std::vector<std::string> tail(gateway_.requests.end() - 3, gateway_.requests.end());
      EXPECT_EQ(tail, (std::vector<std::string>{
                          "mtop.alibaba.alisite.cbu.server.ModuleAsyncService 2",
                          "mtop.alibaba.alisite.cbu.server.ModuleAsyncService 2",
                          "mtop.alibaba.alisite.cbu.server.ModuleAsyncService 3"}));
    }
  }
}

// Two ways lead to the older interface: wpOfferColumn in the page selects it for the first call,
// and without that mark the other interface is tried first and refused. Both end with the same 3
// rows.
TEST_F(GatewayCollectTest, OlderInterfaceByWhatThePageSaysOrWhatTheGatewayAnswers) {
  struct Case {
    std::string page;
    std::string firstRequest;
  } cases[] = {
      {std::string(kTodayPage) + "<script>var r='wpOfferColumn'</script>", "mtop.1688.shop.data.get 1"},
      {kTodayPage, "mtop.alibaba.alisite.cbu.server.ModuleAsyncService 1"},  // refused, then older
  };
  for (const Case& c : cases) {
    host_ = GatewayHost{};
    host_.mode = CollectionMode::Shop;
    gateway_ = FakeGateway{};
    gateway_.api = "mtop.1688.shop.data.get";
    gateway_.pages = {Offers(1, 3)};
    browser_.pages["http://h/page/offerlist.htm"] = {c.page};
    Run("http://h/");
    ASSERT_FALSE(gateway_.requests.empty());
    EXPECT_EQ(gateway_.requests[0], c.firstRequest);
    EXPECT_EQ(Ids().size(), 3u);
  }
}

TEST_F(GatewayCollectTest, APageWithNoKnownListSaysSoWithItsAddress) {
  struct Case {
    std::string page;
    bool browser;
    std::string gatewayApi;
  } cases[] = {
      {kTodayPage, false, ""},                   // no browser to ask
      {kTodayPage, true, "mtop.none"},           // the gateway knows neither interface
  };
  for (const Case& c : cases) {
    host_ = GatewayHost{};
    host_.mode = CollectionMode::Shop;
    gateway_ = FakeGateway{};
    gateway_.api = c.gatewayApi;
    browser_.pages["http://h/page/offerlist.htm"] = {c.page};
    Run("http://h/", c.browser);
    EXPECT_TRUE(Logged("  店铺页面上没有可识别的宝贝列表：http://h/page/offerlist.htm\r\n"));
    EXPECT_TRUE(host_.rows.empty());
  }
}

// In category mode a shop's home page names no category, so the collector reads the category tree
// and lets the host choose. The port in the address has to survive into the category links.
TEST_F(GatewayCollectTest, AShopHomeInTheListModeOffersItsCategoriesToChooseFrom) {
  for (int choice : {-1, 1}) {
    SCOPED_TRACE(choice);
    host_ = GatewayHost{};
    host_.mode = CollectionMode::List;
    host_.choice = choice;
    gateway_ = FakeGateway{};
    gateway_.pages = {Offers(1, 2)};
    // Run only adds to this counter, so it is cleared for each turn to make the check for one
    // browser hold.
    browsersStarted_ = 0;
    browser_.pages["http://h:81/"] = {kTodayPage};
    Run("http://h:81/");
    // The tree is offered as a flat list with the parent first: c1 is index 0 and its child c11 is
    // index 1, the one picked when choice is 1.
    ASSERT_EQ(host_.offered.size(), 2u);
    EXPECT_EQ(host_.offered[1].fullName, "工具 > 手工具");
    EXPECT_TRUE(Logged("  店铺分类：工具 > 手工具（2 个商品） http://h:81/page/offerlist.htm?catId=c11\r\n"));
    EXPECT_EQ(browsersStarted_, 1);  // the same browser reads the chosen category
    if (choice < 0) {
      EXPECT_EQ(gateway_.requests, std::vector<std::string>{"topnav"});
      EXPECT_TRUE(host_.rows.empty());
    } else {
      // One call for the categories and one for the single page of two offers.
      ASSERT_EQ(gateway_.requests.size(), 2u);
      EXPECT_NE(gateway_.params[0].find("\"catId\":\"c11\""), std::string::npos);
      EXPECT_EQ(Ids().size(), 2u);
    }
  }
}

TEST_F(GatewayCollectTest, AWholeShopOfAHundredPagesInOneBrowserWithItsProgress) {
  browser_.pages["http://h/page/offerlist.htm"] = {kTodayPage};
  // The counter starts at 0 here, so page 0 holds offers 1 to 30 and page 99 holds 2971 to 3000,
  // all different.
  for (int page = 0; page < 100; ++page)
    gateway_.pages.push_back(Offers(page * 30 + 1, page * 30 + 30));
  host_.range = std::make_pair(1, 100);  // the range window as it opens: every page
  host_.pagePauseMs = 10;
  Run("http://h/");

  EXPECT_EQ(host_.askedTotals, std::vector<int>{100});
  EXPECT_EQ(browsersStarted_, 1);
  EXPECT_EQ(host_.rows.size(), 3000u);
  EXPECT_EQ(host_.keptRowCounts.size(), 100u);
  // One pause between neighbouring pages and none after the last: 100 - 1.
  EXPECT_EQ(host_.pauses - pausesAtStart_, 99);
  // Stops before the number of seconds, which depends on pauses that vary in length. After the
  // last page it is 0, so the next check can name it.
  EXPECT_TRUE(Logged("  线程：1  进度：第 1 / 100 页，已读到 30 个宝贝，预计还需 约 "));
  EXPECT_TRUE(Logged("  线程：1  进度：第 100 / 100 页，已读到 3000 个宝贝，预计还需 约 0 秒\r\n"));
  EXPECT_TRUE(Logged("  宝贝下载完成 【共提取了：  3000  个宝贝】\r\n"));
}

// A browser that stops answering is no empty page: the add ends with its
// reason, the rows read before it kept, and no line calls the shop read.
TEST_F(GatewayCollectTest, ABrowserThatStopsAnsweringEndsTheAddKeepingWhatWasRead) {
  struct Case {
    int answers;
    std::size_t rows;
    std::vector<int> kept;
  };
  // With no answers at all, nothing is added or kept. With three, the three full pages give 90
  // rows and the failure comes on the call for page 4.
  for (const Case& c : {Case{0, 0, {}}, Case{3, 90, {30, 60, 90}}}) {
    SCOPED_TRACE(c.answers);
    host_ = GatewayHost{};
    host_.mode = CollectionMode::Shop;
    host_.pagePauseMs = 0;
    gateway_ = FakeGateway{};
    for (int page = 0; page < 5; ++page)
      gateway_.pages.push_back(Offers(page * 30 + 1, page * 30 + 30));
    browser_.pages["http://h/page/offerlist.htm"] = {kTodayPage};
    answers_ = c.answers;
    Run("http://h/");
    EXPECT_EQ(browserFailure_, "gone");
    EXPECT_EQ(host_.rows.size(), c.rows);
    // Rows are kept after each page, so the pages read before the failure are already stored when
    // the add ends.
    EXPECT_EQ(host_.keptRowCounts, c.kept);
    EXPECT_TRUE(Logged("  浏览器没有回答，已停止添加（gone）\r\n"));
    // The closing line would call the shop fully read, and the other two would blame the shop's
    // answer or its page for what the browser did.
    EXPECT_FALSE(Logged("宝贝下载完成"));
    EXPECT_FALSE(Logged("店铺接口回答"));
    EXPECT_FALSE(Logged("没有可识别的宝贝列表"));
  }
}

}  // namespace
}  // namespace plexomar
