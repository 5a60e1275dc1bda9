/*
 * Pins down how typed addresses, item page text and typed numbers are interpreted. Each test runs
 * a table of inputs through one function and compares the result with the row's expected values;
 * the trace names the input when a row fails. The tables hold the edge cases on purpose, so a
 * change in matching order or case handling shows up as a single failing row.
 */
#include "collect/address_recognition.h"

#include <gtest/gtest.h>

#include <climits>

#include "model/install_settings.h"

namespace plexomar {
namespace {

TEST(CategoryAddressTest, TableOrderCaseAndParameterPosition) {
  struct Case {
    const char* address;
    int kind;
    const char* key;
  };
  // Kind 0 means not recognised. For kinds 1 and 2 the key is the text between a marker and its
  // end, so "&catId=7&b" gives 7; for kind 3 it is the whole address, trimmed. In the third row
  // "?scid=1" has no "&" before it, so the search passes on to "&SCID=55&".
  const Case cases[] = {
      {"http://s.1688.com/search.htm?a=1&scid=55&b=2", 1, "55"},
      {"http://s.1688.com/search.htm?a=1&scid= 55 &b=2", 1, "55"},
      {"http://s.1688.com/search.htm?scid=1&SCID=55&b=2", 1, "55"},  // value search ignores case
      {"http://s.1688.com/x.htm?scid=5&y=1", 1, ""},                 // first after "?": no "&scid="
      {"http://s.1688.com/x.htm?y=1&scid=5", 1, ""},                 // last: no "&" after it
      {"http://s.1688.com/x.htm?SCID=5&y=1&scid=6&", 1, "6"},
      {"http://s.1688.com/x.htm?a=1&catId=7&b=2", 2, "7"},
      {"http://s.1688.com/x.htm?a=1&CATID=7&b=2", 0, ""},        // containment respects case
      {"http://s.1688.com/x.htm?a=1&scid=5&catId=7&b", 2, "7"},  // later row replaces
      {"http://s.1688.com/x.htm?a=1&scid=5&catId=7", 2, ""},     // ... even with an empty key
      {"http://s.1688.com/page/category-1234.htm", 2, "1234"},
      {"http://s.1688.com/page/CATEGORY-1234.htm", 0, ""},
      {"http://s.1688.com/page/offerlist_88.htm", 3, "http://s.1688.com/page/offerlist_88.htm"},
      {"  http://s.1688.com/a?&catId=7&offerlist_  ", 3, "http://s.1688.com/a?&catId=7&offerlist_"},
      {"http://s.1688.com/s?keywords=abc", 3, "http://s.1688.com/s?keywords=abc"},
      {"请输入列表地址", 0, ""},
      {"http://s.1688.com/", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const CategoryAddress got = RecognizeCategoryAddress(c.address);
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.key, c.key);
  }
}

TEST(ShopAddressTest, HostNeedsSlashAndIsNotAnItemHost) {
  InstallSettings install;  // real-marketplace defaults
  struct Case {
    const char* address;
    const char* host;
  };
  const Case cases[] = {
      {"http://shop1.1688.com/", "shop1.1688.com"},
      {"HTTP://shop1.1688.com/page/index.htm", "shop1.1688.com"},
      {"https://shop1.1688.com/x", "shop1.1688.com"},
      {"http://127.0.0.1:8080/", "127.0.0.1:8080"},
      {"http://shop1.1688.com", ""},  // bare host: no "/" after it
      {"shop1.1688.com/", ""},
      {"https://", ""},
      {"", ""},
      {"请输入店铺地址", ""},
      {"http://detail.1688.com/offer/123.html", ""},
      {"https://detail.tmall.com/item.htm?id=1", ""},
      {"http://DETAIL.1688.com/offer/123.html", "DETAIL.1688.com"},  // exact comparison
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(ShopHostOf(c.address, install), c.host);
  }

  // The item host comes from the settings and its port counts: 9000 is now refused as a shop,
  // while 9001 on the same machine is accepted.
  install.itemDetail = "http://127.0.0.1:9000";
  EXPECT_EQ(ShopHostOf("http://127.0.0.1:9000/offer/1.html", install), "");
  EXPECT_EQ(ShopHostOf("http://127.0.0.1:9001/", install), "127.0.0.1:9001");
}

TEST(ItemPageTest, OfferIdAndTitleMarkers) {
  struct Case {
    const char* page;
    bool recognised;
    const char* id;
    const char* title;
  };
  // Recognition needs both an id and a title that aren't blank. The markers match in any case, and
  // a recognised title keeps its surrounding spaces.
  const Case cases[] = {
      {R"(x offer_id:"123", y <title >Name</title>)", true, "123", "Name"},
      {R"(OFFER_ID:"9", <TITLE> 名称 </TITLE>)", true, "9", " 名称 "},
      {R"(offer_id:"123", no title)", false, "123", ""},
      {R"(offer_id:"123", <title>  </title>)", false, "123", "  "},
      {R"(offer_id:" ", <title>T</title>)", false, " ", ""},
      {R"(offerId:"123", <title>T</title>)", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const ItemPageFields got = ParseItemPage(c.page);
    EXPECT_EQ(got.Recognised(), c.recognised);
    EXPECT_EQ(got.offerId, c.id);
    // The id is checked in every row, the title only on recognised pages, so the title column of
    // the other rows has no effect.
    if (c.recognised) {
      EXPECT_EQ(got.title, c.title);
    }
  }
}

TEST(TextToIntTest, NumbersAsTyped) {
  struct Case {
    const char* text;
    int value;
  };
  // Reading stops at the first character that can't continue a whole number, so "3.9" gives 3
  // without rounding and text with no leading number gives 0. Values too large for an int stop at
  // its limits instead of wrapping round.
  const Case cases[] = {{"12", 12},
                        {" 12 ", 12},
                        {"3.9", 3},
                        {"7页", 7},
                        {"abc", 0},
                        {"", 0},
                        {"-4", -4},
                        {"+5", 5},
                        {"99999999999999999999", INT_MAX},
                        {"-99999999999999999999", INT_MIN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextToInt(c.text), c.value);
  }
}

}  // namespace
}  // namespace plexomar
