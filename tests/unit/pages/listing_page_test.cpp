/*
 * Checks how a marketplace list page becomes item rows, and how its counts and page addresses are
 * obtained. Small builders write synthetic items and prices in several markups; tests join them
 * into one page, parse it and compare the chosen layout and the rows. Links and prices are paired
 * by position, so the order in which the builders are concatenated is part of the input. The later
 * tests read item and page counts as text and build the address of a numbered page.
 */
#include "pages/listing_page.h"

#include <gtest/gtest.h>

#include "web/text_utils.h"

namespace plexomar {
namespace {

// One item of each layout, written the way the marketplace's pages are laid out.
std::string PlainItem(const std::string& href, const std::string& name) {
  return "<li><div class=title><a href=\"" + href + "\" target=_blank>" + name +
         "</a></div>\r\n<DIV class=attributes></DIV></li>\r\n";
}
std::string PlainPrice(const std::string& price) {
  return "<span>￥</span> <em>" + price + "</em>\r\n";
}
// Differs from PlainItem only by the line break before the closing bracket of the title div. That
// break alone decides between the two layouts, so it must not be tidied away.
std::string ShopFrontItem(const std::string& href, const std::string& name) {
  return "<li><div class=title \r\n><a href=\"" + href + "\" target=_blank>" + name +
         "</a></div>\r\n<DIV class=attributes></DIV></li>\r\n";
}
// The name stands in the title attribute here, not in the link's text, and the div's class is
// image, so the title-div patterns have nothing to match.
std::string StreetItem(const std::string& href, const std::string& name) {
  return "<li>\n<div class=\"image\">\n  <a href=\"" + href + "\" title=\"" + name +
         "\" target=\"_blank\"><img></a></div>\n";
}
std::string StreetPrice(const std::string& price) {
  return "<span class=\"yen\">&yen;</span>\n        \t<em>" + price + "</em>\n";
}
std::string TmallItem(const std::string& href, const std::string& name) {
  return "<li><div class=\"title\">\n  <a href=\"" + href + "\" target=\"_blank\">" + name +
         "</a></div>\n<div class=\"attributes\"></div></li>\n";
}
// The same tags as PlainPrice, but with a newline, spaces and a tab between the sign and the
// amount where PlainPrice has one space.
std::string TmallPrice(const std::string& price) {
  return "<span>￥</span>\n        \t<em>" + price + "</em>\n";
}

// Gives a braced list of rows a type. Its parentheses also keep the commas inside the braces from
// being read as separate macro arguments in EXPECT_EQ.
std::vector<ItemRow> Rows(std::initializer_list<ItemRow> rows) { return rows; }

// The first link takes the first price, the second link the second. The shop front case has two
// links and one price, so its last row keeps an empty price instead of being dropped. Ids come
// from the address: offer/11.html gives 11.
TEST(ListingPageTest, EachLayoutPairsPricesByPosition) {
  struct Case {
    const char* what;
    std::string page;
    ListingPageKind kind;
    std::vector<ItemRow> rows;
  };
  const std::string a = "http://s.1688.com/offer/11.html", b = "http://s.1688.com/offer/22.html";
  const Case cases[] = {
      {"plain", PlainItem(a, "甲") + PlainPrice("9.90") + PlainItem(b, "乙") + PlainPrice("1.50"),
       ListingPageKind::Plain, Rows({{"甲", "9.90", a, "11"}, {"乙", "1.50", b, "22"}})},
      {"shop front", ShopFrontItem(a, "甲") + PlainPrice("3.00") + ShopFrontItem(b, "乙"),
       ListingPageKind::ShopFront, Rows({{"甲", "3.00", a, "11"}, {"乙", "", b, "22"}})},
      {"shop street",
       StreetItem(a, "甲") + StreetPrice("12.00") + StreetItem(b, "乙") + StreetPrice("8"),
       ListingPageKind::ShopStreet, Rows({{"甲", "12.00", a, "11"}, {"乙", "8", b, "22"}})},
      {"new tmall", TmallItem(a, "甲") + TmallPrice("5.5") + TmallItem(b, "乙") + TmallPrice("6.5"),
       ListingPageKind::NewTmall, Rows({{"甲", "5.5", a, "11"}, {"乙", "6.5", b, "22"}})},
      // Upper-case tags: every pattern ignores case.
      {"plain, upper case",
       "<DIV CLASS=TITLE><A HREF=\"" + a + "\" TARGET=_BLANK>X</A>\r\n<div class=ATTRIBUTES>" +
           "<SPAN>￥</SPAN> <EM>2</EM>",
       ListingPageKind::Plain, Rows({{"X", "2", a, "11"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ListingPage page = ParseListingPage(c.page);
    EXPECT_EQ(page.kind, c.kind);
    EXPECT_EQ(page.rows, c.rows);
  }
}

TEST(ListingPageTest, FirstMatchingLayoutSuppliesThePricesToo) {
  // Kind 1 finds no link here (the link is on the line after "class=title"),
  // so kind 2 reads the page, with the kind-1/2 price pattern; the shop-street
  // price on the same page must not be used.
  const std::string a = "http://s.1688.com/offer/11.html";
  // The shop-street price stands first in the text, so applying its pattern, or both patterns,
  // would put 77 in the row instead of 3.00.
  const std::string text = StreetPrice("77") + ShopFrontItem(a, "甲") + PlainPrice("3.00");
  const ListingPage page = ParseListingPage(text);
  EXPECT_EQ(page.kind, ListingPageKind::ShopFront);
  EXPECT_EQ(page.rows, Rows({{"甲", "3.00", a, "11"}}));
}

// Prices are assigned before links without an id are dropped. The third link therefore keeps price
// 3 although the two before it yield no row; filtering first would give it price 1. The fifth link
// has no price left and gets an empty one.
TEST(ListingPageTest, LinksWithoutIdKeepTheirPriceSlot) {
  const std::string text =
      PlainItem("http://s.1688.com/offer/.html", "no id") + PlainPrice("1") +
      PlainItem("http://s.1688.com/page/x.htm", "elsewhere") + PlainPrice("2") +
      PlainItem("http://s.1688.com/offer/33.html", "C") + PlainPrice("3") +
      PlainItem("http://s.1688.com/OFFER/44.html", "upper") +  // id is case-sensitive
      PlainItem("http://s.1688.com/offer/55.html", "E");       // 5 links, 3 prices
  const ListingPage page = ParseListingPage(text);
  // Counts the links found, including the three that produce no row, so it can exceed the number
  // of rows.
  EXPECT_EQ(page.linkCount, 5);
  EXPECT_EQ(page.rows, Rows({{"C", "3", "http://s.1688.com/offer/33.html", "33"},
                             {"E", "", "http://s.1688.com/offer/55.html", "55"}}));
}

TEST(ListingPageTest, PagerMarkerCutsTheRest) {
  const std::string a = "http://s.1688.com/offer/11.html", b = "http://s.1688.com/offer/22.html";
  // The marker sits between the two items, so a cut there leaves only the first. The builders
  // write no entities, so the replacement further down alters the marker alone, and both items
  // then come back.
  const std::string text = PlainItem(a, "甲") + PlainPrice("1") + "data-x=\"分页器&quot;\"" +
                           PlainItem(b, "乙") + PlainPrice("2");
  EXPECT_EQ(ParseListingPage(text).rows, Rows({{"甲", "1", a, "11"}}));
  // The marker is matched with its case.
  EXPECT_EQ(ParseListingPage(ReplaceAll(text, "&quot", "&QUOT")).rows.size(), 2u);
}

TEST(ListingPageTest, PagesOfNoKind) {
  // The explicit length is needed because the third text begins with a zero byte; built from the
  // pointer alone it would be empty and repeat the first case.
  for (const std::string& text : {std::string(), std::string("<html><body>登录</body></html>"),
                                  std::string("\x00\xff garbage class=title", 20)}) {
    const ListingPage page = ParseListingPage(text);
    EXPECT_EQ(page.kind, ListingPageKind::None);
    EXPECT_TRUE(page.rows.empty());
    // A page of no known layout is a finished answer, kept apart from a page on which matching was
    // given up.
    EXPECT_FALSE(page.cutShort);
  }
}

// Cards with no end on one long line make the link pattern try every later
// card from each: the engine gives up, which is said, never "no cards".
TEST(ListingPageTest, APageThePatternsCannotFinishIsCutShort) {
  // With 3000 starts, each able to run on over the cards behind it, there are about 3000 * 2999 /
  // 2, or 4.5 million, pairs to try. A much smaller count could let the match finish and the test
  // would no longer reach the limit.
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "class=title href=\"x\" target=_blank>y</A>";
  EXPECT_TRUE(ParseListingPage(text).cutShort);
}

// The first count falls back to the alternative marker when the main one is absent, which is why
// both fields hold 12 in the second case. The second field stays empty when the main marker
// answers.
TEST(FirstPageCountsTest, MarkersAndTheirAlternatives) {
  struct Case {
    const char* what;
    const char* page;
    bool shop;
    const char* count;
    const char* second;
    const char* pages;
  };
  const Case cases[] = {
      {"main markers", R"(<span class="offer-count"> 120 </em>条 <em class=page-count>3</em>页)",
       true, "120", "", "3"},
      {"shop alternatives", R"(<a class="erinfo_wplist"> 12 条</a> <b class=ui-page-s-len> 2</b>)",
       true, "12", "12", " 2"},
      {"shop, quoted page-count", R"(erinfo_wplist">5条</a> <em class="page-count">4</em>页)", true,
       "5", "5", "4"},
      {"category alternatives",
       R"(共搜索到<em>8</span></em>个符合条件的产品 <em class="page-count">2</em>页)", false, "8",
       "8", "2"},
      {"category ignores the shop-only marker", R"(<b class=ui-page-s-len>2</b>)", false, "", "",
       ""},
      {"no items", R"(erinfo_wplist">0条</a>)", true, "0", "0", ""},
      {"nothing", "", false, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The flag selects the set of markers: the same ui-page-s-len tag gives a page count for a
    // shop and nothing for a category. Values stay text, so a missing count is empty and differs
    // from 0, and the page count may keep a leading space, as in " 2".
    const FirstPageCounts got = ReadFirstPageCounts(c.page, c.shop);
    EXPECT_EQ(got.countText, c.count);
    EXPECT_EQ(got.secondCountText, c.second);
    EXPECT_EQ(got.pageCountText, c.pages);
  }
}

// One source is changed step by step, so the order of the assignments matters: the key 77 serves
// kinds 1 and 2 until kind 3 replaces it.
TEST(ListPageAddressTest, EveryModeAndKind) {
  ListingSource source;
  source.host = "shop1.1688.com";
  source.key = "77";
  EXPECT_EQ(ListPageAddress(CollectionMode::Shop, source, 3),
            "http://shop1.1688.com/page/offerlist.htm?&pageNum=3");
  // Kinds 1 and 2 build the same search address and differ only in the parameter that carries the
  // key: scid for 1, catId for 2.
  source.kind = 1;
  EXPECT_EQ(ListPageAddress(CollectionMode::List, source, 2),
            "http://shop1.1688.com/"
            "search.htm?&search=y&scid=77&viewType=grid&orderType=_hotsell&pageNum=2");
  source.kind = 2;
  EXPECT_EQ(ListPageAddress(CollectionMode::List, source, 12),
            "http://shop1.1688.com/"
            "search.htm?&search=y&catId=77&viewType=grid&orderType=_hotsell&pageNum=12");
  source.kind = 3;
  // For kind 3 the key is itself a full page address, and only the page number is appended.
  source.key = "http://shop1.1688.com/page/offerlist_9.htm";
  EXPECT_EQ(ListPageAddress(CollectionMode::List, source, 1),
            "http://shop1.1688.com/page/offerlist_9.htm?&pageNum=1");
  // An unknown kind in list mode, and item mode, give an empty address rather than a guess, so
  // callers must test for empty before requesting.
  source.kind = 0;
  EXPECT_EQ(ListPageAddress(CollectionMode::List, source, 1), "");
  EXPECT_EQ(ListPageAddress(CollectionMode::Item, source, 1), "");
}

}  // namespace
}  // namespace plexomar
