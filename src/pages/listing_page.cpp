/*
 * Reads a shop's list pages by fixed markers and patterns, and builds the addresses those pages
 * are loaded from. Counts stay text and are not checked for being numbers. Rows come from trying a
 * fixed series of layouts in order and keeping to the first whose link pattern matches. The
 * compiled patterns are the one thing shared between calls, and a parse works on its own copies of
 * them.
 */
#include "pages/listing_page.h"

#include <array>

#include "regex/regex_object.h"
#include "web/text_utils.h"

namespace plexomar {

FirstPageCounts ReadFirstPageCounts(std::string_view page, bool shop) {
  FirstPageCounts counts;
  counts.secondCountText =
      shop ? Trim(TextBetween(page, "erinfo_wplist#引号>", "条</a>", 1, true))
           : Trim(TextBetween(page, "共搜索到<em>", "</span></em>个符合条件的产品", 1, true));
  counts.countText = Trim(TextBetween(page, "offer-count#引号>", "</em>条", 1, true));
  // Without the main marker both count fields hold the same text.
  if (counts.countText.empty()) counts.countText = counts.secondCountText;

  // p is the result field itself: a later marker is tried only while it is still empty.
  std::string& p = counts.pageCountText;
  p = TextBetween(page, "<em class=page-count>", "</em>页", 1, true);
  if (p.empty() && shop) p = TextBetween(page, "<b class=ui-page-s-len>", "</b>", 1, true);
  if (p.empty()) p = TextBetween(page, "<em class=#引号page-count#引号>", "</em>页", 1, true);
  return counts;
}

std::string ListPageAddress(CollectionMode mode, const ListingSource& source, int page) {
  const std::string number = std::to_string(page);
  // A shop address needs the host alone; kind and key are not looked at.
  if (mode == CollectionMode::Shop)
    return "http://" + source.host + "/page/offerlist.htm?&pageNum=" + number;
  if (mode != CollectionMode::List) return {};
  switch (source.kind) {
    case 1:
      return "http://" + source.host + "/search.htm?&search=y&scid=" + source.key +
             "&viewType=grid&orderType=_hotsell&pageNum=" + number;
    case 2:
      return "http://" + source.host + "/search.htm?&search=y&catId=" + source.key +
             "&viewType=grid&orderType=_hotsell&pageNum=" + number;
    case 3:
      // Here key is the whole address, so host is not used.
      return source.key + "?&pageNum=" + number;
    default:
      return {};
  }
}

std::string_view ListingPageKindName(ListingPageKind kind) {
  switch (kind) {
    case ListingPageKind::Plain:
      return "普通";
    case ListingPageKind::ShopFront:
      return "旺铺";
    case ListingPageKind::ShopStreet:
      return "店铺街";
    case ListingPageKind::NewTmall:
      return "新天猫";
    case ListingPageKind::None:
      break;
  }
  return "";
}

namespace {

struct LayoutPatterns {
  RegexObject link;   // group 1: item address, group 2: item name
  RegexObject price;  // group 1: price
};

// Compiled once; each parse works on copies, which share the compiled code.
const std::array<LayoutPatterns, 4>& Layouts() {
  static const std::array<LayoutPatterns, 4> layouts = [] {
    // The order is tied to ListingPageKind: ParseListingPage casts index + 1, so index 0 is Plain
    // and index 3 NewTmall. Moving a pattern pair means moving its enumerator too.
    const char* patterns[4][2] = {
        {R"re(class=title.*? href="(.*?)" target=_blank>(.*?)</A>.*?\r\n<DIV class=attributes)re",
         R"re(>￥</span> <em>(.*?)</em>)re"},
        {R"re(class=title [\s\S]*? href="(.*?)" target=_blank>(.*?)</A>.*?\r\n<DIV class=attributes>)re",
         R"re(>￥</span> <em>(.*?)</em>)re"},
        {R"re(\n<div class="image">\s*?<a href="(.*?)" title="(.*?)" target="_blank">)re",
         "\">&yen;</span>\\n        \\t<em>(.*?)</em>"},
        {R"re(class="title">\n[\s\S]*? href="(.*?)" target="_blank">(.*?)</A>[\s\S]*?<div class="attributes">)re",
         ">￥</span>\\n        \\t<em>(.*?)</em>"},
    };
    std::array<LayoutPatterns, 4> compiled;
    for (std::size_t i = 0; i < compiled.size(); ++i) {
      compiled[i].link.Create(patterns[i][0]);
      compiled[i].price.Create(patterns[i][1]);
    }
    return compiled;
  }();
  return layouts;
}

}  // namespace

ListingPage ParseListingPage(std::string_view pageText) {
  ListingPage page;
  std::string_view text = pageText;
  if (std::size_t cut = text.find("分页器&quot"); cut != std::string_view::npos)
    text = text.substr(0, cut);

  const auto& layouts = Layouts();
  for (std::size_t k = 0; k < layouts.size(); ++k) {
    RegexObject link = layouts[k].link;
    const int links = link.Execute(text);
    // The flag adds up over the layouts tried: a link pattern that gave up without a match still
    // marks the page, even when a later layout supplies the rows.
    page.cutShort = page.cutShort || link.Failed();
    if (links == 0) continue;
    RegexObject price = layouts[k].price;
    const int prices = price.Execute(text);
    page.kind = static_cast<ListingPageKind>(k + 1);
    page.linkCount = links;
    page.cutShort = page.cutShort || price.Failed();
    // Matches are numbered from 1.
    for (int j = 1; j <= links; ++j) {
      ItemRow row;
      row.address = link.GroupText(j, 1);
      row.id = TextBetween(row.address, "offer/", ".html");
      // j moves on although the row is dropped: if link 2 of 3 has no id, link 3 still takes price
      // 3.
      if (row.id.empty()) continue;
      row.name = link.GroupText(j, 2);
      // With fewer prices than links, the last rows keep the price an ItemRow starts with.
      if (j <= prices) row.price = price.GroupText(j, 1);
      page.rows.push_back(std::move(row));
    }
    // Matched links settle the layout even if none had an id, so rows can be empty while linkCount
    // is not 0.
    break;
  }
  return page;
}

}  // namespace plexomar
