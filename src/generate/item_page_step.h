#pragma once
// The first step of every item: the detail page and the fields read straight
// from it (title, quantity, item id). The extractors are pure functions of the
// page text so they can be tried on any page offline.

#include <string>
#include <string_view>

#include "generate/item_context.h"
#include "pages/older_item_page.h"

namespace plexomar {

/// The detail page address for an item id, or "" when the id is not plain
/// digits: the id goes into the address path, so anything else is refused
/// rather than sent (such an item ends with no page and no title).
std::string ItemDetailUrl(std::string_view detailHost, std::string_view itemId);

/// The entities the marketplace leaves in titles, decoded in the order the
/// package needs.
std::string DecodeTitleEntities(std::string_view title);
/// The title between "。这是" and "的详细页面。", entities decoded; "" when absent.
std::string ItemTitle(std::string_view pageText);
/// A current-layout page's title as the record holds it.
std::string CurrentLayoutTitle(std::string_view title);

/// Pipeline entry: fetches the page, logs that it came, and
/// fills title, num_id, item_weight (always empty) and an empty picture; for
/// the Taobao Assistant package also the quantity. A current-layout page's
/// page is read here, once, into ctx.page by the reader of its layout; a page
/// of no known layout, or whose data object cannot be read, fails the item
/// (failureReason).
void FetchItemPage(ItemContext& ctx);
/// The quantity into the record (num); the Business Assistant package reads it
/// after the SKU step.
void ReadItemQuantity(ItemContext& ctx);

}  // namespace plexomar
