#pragma once
// The shop's list pages: the first page's counts, the addresses of the list
// pages, and the rows of one list page. Pure functions of text; the loading
// lives in the enumeration.

#include <string>
#include <string_view>
#include <vector>

#include "model/item_row.h"
#include "model/collection_mode.h"
#include "pages/listing_source.h"

namespace plexomar {

/// The markers of a first list page. A category and a shop page differ in the
/// alternative count marker and in one extra page-count marker.
struct FirstPageCounts {
  std::string countText;        // trimmed; what the "共搜索到" line shows
  std::string secondCountText;  // trimmed; the alternative count marker alone
  std::string pageCountText;    // untrimmed, as found
};
FirstPageCounts ReadFirstPageCounts(std::string_view pageText, bool shop);

/// Address of list page `page` for the mode and the source; "" for a mode or
/// kind that has no list pages.
std::string ListPageAddress(CollectionMode mode, const ListingSource& source, int page);

/// The four layouts of list pages, tried in this order.
enum class ListingPageKind { None = 0, Plain = 1, ShopFront = 2, ShopStreet = 3, NewTmall = 4 };
/// The layout's own name ("普通", "旺铺", "店铺街", "新天猫"; "" for None).
std::string_view ListingPageKindName(ListingPageKind kind);

struct ListingPage {
  ListingPageKind kind = ListingPageKind::None;
  int linkCount = 0;          // links matched, with or without an id
  std::vector<ItemRow> rows;  // links with an id, priced by position
  /// The pattern engine gave up part-way through the page's links or prices
  /// (its limits): the rows are those read before, and some may be missing.
  bool cutShort = false;
};
/// Rows of one list page: the text from "分页器&quot" on is dropped, the first
/// layout whose link pattern matches is used with its own price pattern, and
/// the j-th price goes to the j-th link (links without an id keep their place).
ListingPage ParseListingPage(std::string_view pageText);

}  // namespace plexomar
