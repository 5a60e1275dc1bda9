#pragma once
// Prices, stock-keeping units and sales-attribute pictures read out of an item
// page. Pure functions of the page text (and of the texts the category step
// left), so they are tested offline; the step in sku_step.cpp calls them and
// does the downloads.
//
// Output texts are JSON as the Business Assistant package holds it; the
// package writer quotes them.

#include <string>
#include <string_view>
#include <vector>

#include "pages/item_page.h"
#include "pages/publish_form.h"

namespace plexomar {


// ---- Business Assistant package --------------------------------------------

struct PriceRanges {
  std::string text;       // quantity:price pairs joined by '`'
  bool fallback = false;  // true when the single-price fallback gave it
};
/// The priceRange list, else the data-range spans, else the single price.
PriceRanges ReadPriceRanges(std::string_view page);

/// The page's SKU map rewritten into an array of objects with their
/// specAttributes as attribute id/value pairs, each value's id looked up in
/// the item's attributes (SkuValueAttributeId).
std::string BuildSkuArray(std::string_view page, const std::vector<AttributePair>& attributes);
/// The same from the SKU map's inner text ("key":{fields},... and its last "}").
std::string BuildSkuArrayFromMap(std::string mapText, const std::vector<AttributePair>& attributes);
/// The same array written from SKUs read into the page model: each SKU's
/// values with their attribute ids, its specId, price, stock and skuId.
std::string BuildSkuArray(const std::vector<PageSku>& skus,
                          const std::vector<AttributePair>& attributes);
/// The SKU map's inner text as an older page holds it ("key":{fields},...
/// up to its last entry's "}"); "}" when the page has none.
std::string OlderSkuMapText(std::string_view page);

/// The id of the attribute whose value holds a sales-attribute value (case
/// ignored), at its start or with no comma before it past its first
/// character; of the second such attribute for the second value of a pair
/// when there are two. Only attributes whose ids are digits count; "" when
/// none holds it.
std::string SkuValueAttributeId(const std::vector<AttributePair>& attributes,
                                std::string_view value, bool second);

/// The sales-attribute pictures under the attribute's id from the publish
/// form; "" when the page has none.
std::string BuildSkuPics(std::string_view page, const PublishForm& form);
/// What the older picture patterns find on a page: each picture's address
/// from its first "img" with its value, and the attribute's name.
struct OlderSkuPictures {
  std::vector<SalesPicture> pictures;
  std::string prop;
};
OlderSkuPictures ReadOlderSkuPictures(std::string_view page);
/// A picture's address without scheme and host ("img/ibank/…"), the form the
/// SKU picture list holds; an address with no host is kept whole.
std::string PicturePath(std::string_view url);
/// The same from pictures already found (url: the address as the list holds it),
/// under the publish page's attribute called prop, else fallbackFid.
std::string BuildSkuPics(const std::vector<SalesPicture>& pictures, std::string_view prop,
                         const PublishForm& form, std::string_view fallbackFid);

// ---- Taobao Assistant package -------------------------------------------------

/// One entry of the page's SKU map: its key and its own fields.
struct SkuMapEntry {
  std::string first;          // the first (or only) sales-attribute value
  std::string second;         // the second value; empty with one attribute
  bool twoValues = false;     // the key joined two values with "&gt;"
  std::string stock;          // canBookCount
  std::string discountPrice;  // empty when the entry has none
};
/// The entries of the page's SKU map in page order, each read from its own
/// braces whatever the order of its fields.
std::vector<SkuMapEntry> ReadSkuMap(std::string_view page);

struct SkuText {
  std::string text;   // W: price:stock::values; per SKU, in reverse page order
  std::string price;  // V: the item price
};
/// The SKU text with value names still in place, and the item price.
SkuText BuildSkuText(std::string_view page);
/// The same from entries already read with ReadSkuMap.
SkuText BuildSkuText(std::string_view page, const std::vector<SkuMapEntry>& entries);
/// The same with the reference price given rather than read from the page.
SkuText BuildSkuTextFrom(const std::string& reference, const std::vector<SkuMapEntry>& entries);
/// The same from SKUs read into the page model (price: a SKU's own, "" for none).
SkuText BuildSkuTextFrom(const std::string& reference, const std::vector<PageSku>& skus);

std::vector<SalesPicture> ReadSalesPictures(std::string_view page);

}  // namespace plexomar
