/*
 * Checks the reading of a shop gateway's JSON answers, the requests that ask for them, and the
 * search for the member id those requests carry. Stored answers are loaded from test data and
 * parsed into a status, counts, offers and categories; short inline texts cover refusals and junk.
 * Requests are checked by parsing them back, so key order and spacing do not matter.
 */
#include "pages/shop_gateway_answer.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include "model/file_bytes.h"
#include "support/test_support.h"

namespace plexomar {
namespace {

// A missing file is recorded as a failure but does not stop the test: the caller gets an empty
// text, which parses as NotAnAnswer, so further mismatches may follow from the same cause.
std::string Fixture(const std::string& name) {
  const auto bytes = ReadWholeFile(test::TestDataDir() / "shops" / name);
  EXPECT_TRUE(bytes) << name;
  return bytes.value_or("");
}

// The offer count is the number the answer states, not the number of offers read:
// offerlist_factory.json gives 33 with a single id. It is -1 when the answer carries no list,
// which keeps that apart from a real zero.
TEST(ShopGatewayAnswer, ReadsStatusCountsAndOffersOfEachShape) {
  struct Case {
    std::string file;
    GatewayStatus status;
    int offerCount;
    std::vector<std::string> ids;
    std::string firstName, firstPrice;
  } cases[] = {
      {"offerlist_page1.json", GatewayStatus::Success, 3, {"900000000201", "900000000202"},
       "第一页商品一", "10.00"},
      {"offerlist_factory.json", GatewayStatus::Success, 33, {"900000000004"}, "电动吹风机", "45.00"},
      // The older interface: the list deeper down, numbers as numbers, highlight tags in names,
      // an offer without a numeric id left out.
      {"shop_data_older.json", GatewayStatus::Success, 31, {"700000000001"}, "老款折叠凳 & 靠背",
       "8.5"},
      {"token_empty.json", GatewayStatus::TokenEmpty, -1, {}, "", ""},
      {"risk_control.json", GatewayStatus::RiskControl, -1, {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ShopGatewayAnswer answer = ParseShopGatewayAnswer(Fixture(c.file));
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.offerCount, c.offerCount);
    std::vector<std::string> ids;
    for (const GatewayOffer& o : answer.offers) ids.push_back(o.id);
    EXPECT_EQ(ids, c.ids);
    // Guards the access to the first offer for the refusals, which have none. It cannot hide a
    // lost offer, because the ids were compared just above.
    if (!answer.offers.empty()) {
      EXPECT_EQ(answer.offers[0].name, c.firstName);
      EXPECT_EQ(answer.offers[0].price, c.firstPrice);
    }
  }
}

// A refusal is still an answer when its ret is a list: an unrecognised code gives Failure and
// keeps its text. A ret that is a plain string, a missing ret, an array or non-JSON text gives
// NotAnAnswer instead.
TEST(ShopGatewayAnswer, RiskControlKeepsTheChallengeAndOtherRefusalsTheirText) {
  const ShopGatewayAnswer risk = ParseShopGatewayAnswer(Fixture("risk_control.json"));
  EXPECT_EQ(risk.challengeUrl,
            "https://h5api.m.1688.com/h5/mtop.alibaba.alisite.cbu.server.moduleasyncservice/1.0/"
            "_____tmd_____/punish?x5secdata=abc&x5step=1");
  EXPECT_EQ(risk.ret, "FAIL_SYS_USER_VALIDATE RGV587_ERROR::SM::哎哟喂,被挤爆啦,请稍后重试");

  const ShopGatewayAnswer other =
      ParseShopGatewayAnswer(R"({"ret":["FAIL_SYS_ILLEGAL_ACCESS::非法请求"],"data":{}})");
  EXPECT_EQ(other.status, GatewayStatus::Failure);
  EXPECT_EQ(other.ret, "FAIL_SYS_ILLEGAL_ACCESS::非法请求");
  for (const char* junk : {"", "<html>", "[1,2]", R"({"ret":"x"})", R"({"data":{"content":5}})"})
    EXPECT_EQ(ParseShopGatewayAnswer(junk).status, GatewayStatus::NotAnAnswer) << junk;
}

TEST(ShopGatewayAnswer, ReadsTheCategoryTreeParentsFirst) {
  const ShopGatewayAnswer answer = ParseShopGatewayAnswer(Fixture("topnav_categories.json"));
  EXPECT_EQ(answer.status, GatewayStatus::Success);
  // Success alone does not mean offers were sent; this flag tells an answer without an offer list
  // from one whose list is empty.
  EXPECT_FALSE(answer.hasOfferList);
  // Stops the test here on a wrong size, since the lines below index both entries.
  ASSERT_EQ(answer.categories.size(), 2u);
  EXPECT_EQ(answer.categories[0].id, "fixture-category-tools");
  EXPECT_EQ(answer.categories[0].count, 3);
  // The full name holds the path from the parent, joined with " > ", and the parent's depth is one
  // less than this entry's 1.
  EXPECT_EQ(answer.categories[1].fullName, "工具 > 手工具");
  EXPECT_EQ(answer.categories[1].depth, 1);
}

TEST(ShopGatewayAnswer, RequestsCarryTheQueryAsThePageSendsIt) {
  // Values are decoded as form data: %E6%9D%BF becomes 板, the plus a space and %22 a quote, while
  // the fragment after # is left out. The quotes also test escaping later, when the keyword is
  // nested in two levels of JSON.
  ShopListQuery query = ShopListQueryOfAddress(
      "https://shop1.1688.com/page/offerlist.htm?spm=a&catId=77&keywords=%E6%9D%BF+%22x%22#top");
  EXPECT_EQ(query.catId, "77");
  EXPECT_EQ(query.keywords, "板 \"x\"");
  // Member id and page number are not in this address, so they are set by hand before the request
  // is built.
  query.memberId = "b2b-42";
  query.pageNum = 3;

  // The params are a JSON text inside the JSON, as the page's library expects them.
  simdjson::dom::parser parser;
  simdjson::dom::element request = parser.parse(ShopListRequestJson(ShopGatewayApi::ModuleAsync, query));
  EXPECT_EQ(std::string_view(request["api"]), "mtop.alibaba.alisite.cbu.server.ModuleAsyncService");
  EXPECT_EQ(std::string_view(request["data"]["componentKey"]), "Wp_pc_common_offerlist");
  simdjson::dom::parser inner;
  simdjson::dom::element params =
      inner.parse(std::string(std::string_view(request["data"]["params"])));
  EXPECT_EQ(std::string_view(params["memberId"]), "b2b-42");
  EXPECT_EQ(int64_t(params["appdata"]["pageNum"]), 3);
  // The count of 30 and the sort type further down are not set in the query above; the request
  // supplies them itself.
  EXPECT_EQ(int64_t(params["appdata"]["count"]), 30);
  EXPECT_EQ(std::string_view(params["appdata"]["catId"]), "77");
  EXPECT_EQ(std::string_view(params["appdata"]["keywords"]), "板 \"x\"");
  EXPECT_EQ(std::string_view(params["appdata"]["sortType"]), "wangpu_score");

  simdjson::dom::parser older;
  simdjson::dom::element shopData = older.parse(ShopListRequestJson(ShopGatewayApi::ShopData, query));
  EXPECT_EQ(std::string_view(shopData["api"]), "mtop.1688.shop.data.get");
  EXPECT_EQ(std::string_view(shopData["data"]["resourceName"]), "wpOfferColumn");
}

// The page's script data as different writers write it: the id is the same.
TEST(ShopGatewayAnswer, FindsTheMemberIdInThePage) {
  const char* pages[] = {
      R"(<script>window.__page={"memberId":"b2b-22211_ab","x":1}</script>)",
      "<script>window.__page = {\n  \"x\": 1,\n  \"memberId\": \"b2b-22211_ab\"\n}</script>",
      R"(<script>window.__page={"x":"a\/b","memberId":"b2b\u002d22211_ab"}</script>)",
      R"(<script>var page={memberId : 'b2b-22211_ab'};</script>)",
      R"(<div data-page="{&quot;memberId&quot;: &quot;b2b-22211_ab&quot;}"></div>)",
      R"(<script>x={"sellerMemberId":"b2b-1","memberId":"b2b-22211_ab"}</script>)",
      R"(<a href="/x?memberId=b2b-22211_ab&y=1">)",
  };
  for (const char* page : pages) EXPECT_EQ(ShopPageMemberId(page), "b2b-22211_ab") << page;
  // An id needs text after the b2b- prefix and no space in it, and a JSON number is not accepted.
  // Rejected values give an empty string, not a shortened id such as b2b-x.
  for (const char* page : {R"({"memberId":"","other":"memberId=b2b-"})",
                           R"({"memberId":"b2b-x y"})", R"({"memberId":12})", "memberId"})
    EXPECT_EQ(ShopPageMemberId(page), "") << page;
}

}  // namespace
}  // namespace plexomar
