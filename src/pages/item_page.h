#pragma once
// An item page as the pipeline uses it: every value the steps take from the
// page, read once by the one reader that fits the page's layout. The older
// pages spread their values over markers in the text; today's pages carry
// them in one data object. The steps read this model, never the page text,
// and the package writers format its typed values.

#include <string>
#include <string_view>
#include <vector>

namespace plexomar {

enum class ItemPageLayout {
  None,      // no layout we know (or no item page at all)
  Older,     // values behind markers in the text (the summary sentence, iDetailConfig …)
  Context,   // window.context (2024 on)
  InitData,  // window.__INIT_DATA (about 2020-2025)
};

/// One value of a sales attribute; imageUrl is "" when the value has no picture.
struct PageAxisValue {
  std::string name;
  std::string imageUrl;
};

/// A sales attribute (an axis of the SKUs) as the page lists it.
struct PageSkuAxis {
  std::string fid;   // the marketplace's attribute id
  std::string name;  // e.g. 颜色
  std::vector<PageAxisValue> values;
};

/// One stock-keeping unit with the price the rules give it.
struct PageSku {
  std::string first;       // the first (or only) axis value
  std::string second;      // the second axis value; "" with one axis
  bool twoValues = false;  // the page joined two values with "&gt;"
  /// Its own price; "" when it has none and takes the item's reference price.
  std::string price;
  std::string stock;  // canBookCount; "0" is a SKU all the same
  std::string skuId;
  std::string specId;
};

struct PagePriceTier {
  std::string beginAmount;  // minimum order of the tier
  std::string price;
};

/// An item attribute: the value as the page shows it, unit appended.
struct PageAttribute {
  std::string fid;
  std::string name;
  std::string value;
};

/// A picture of a sales-attribute value.
struct SalesPicture {
  std::string url;    // the full address as the page gives it
  std::string value;  // the attribute value it shows
};

/// What the older layout's Business Assistant fields copy from the page as it
/// stands: its own texts, which the package rewrites rather than rebuilds.
struct OlderPageTexts {
  std::string skuMap;  // the SKU map's entries up to the last one's "}"
  /// The sales pictures as the older picture pattern finds them (addresses
  /// from their "img" on), and the attribute the pictures belong to.
  std::vector<SalesPicture> skuPictures;
  std::string skuPictureProp;
};

struct ItemPage {
  ItemPageLayout layout = ItemPageLayout::None;
  /// Why the data object could not be read; "" when it was (or there is none).
  std::string error;

  std::string title;  // entities as the page has them
  std::string offerId;
  std::string quantity;  // stock offered
  std::string unit;
  std::string beginAmount;   // minimum order
  std::string categoryId;    // the marketplace's leaf category
  std::string categoryName;  // "" where the layout does not name it
  bool rangePriced = false;  // price tiers by quantity, SKUs without prices
  std::vector<PagePriceTier> tiers;
  /// The price ranges as the Business Assistant package lists them:
  /// beginAmount:price joined by "`".
  std::string priceRanges;
  /// The price the Taobao package gives SKUs without their own, and the
  /// price of the Business Assistant package's own entry.
  std::string referencePrice;
  std::string listedPrice;
  std::vector<PageSkuAxis> axes;
  std::vector<PageSku> skus;  // in page order
  /// The sales-attribute pictures in page order.
  std::vector<SalesPicture> salesPictures;
  std::vector<std::string> mainImages;  // all the page lists
  std::vector<PageAttribute> attributes;
  /// "name:value" pieces joined by "，", several values joined by ",".
  std::string attributeSentence;
  std::string descriptionUrl;
  std::string location;  // e.g. 山东省济宁市 ("" on older pages)
  std::string province;  // 山东
  std::string city;      // 济宁
  OlderPageTexts older;  // empty on current-layout pages
  /// Parts of the page a pattern read only part-way (the engine's limits):
  /// what the item may lack, in a shop owner's words ("主图").
  std::vector<std::string> cutShort;
  /// The offer's state where the layout names it ("PUBLISHED" while it is on
  /// sale); "" where it does not.
  std::string offerStatus;

  /// The page was read by the reader of its layout.
  bool Usable() const { return layout != ItemPageLayout::None && error.empty(); }
  /// A page whose data still reads can name an offer taken down or expired.
  bool OnSale() const { return offerStatus.empty() || offerStatus == "PUBLISHED"; }
  /// A data object was found but could not be read (malformed, truncated).
  bool Broken() const { return layout != ItemPageLayout::None && !error.empty(); }
  /// Values come from a data object (either current layout).
  bool FromDataObject() const {
    return layout == ItemPageLayout::Context || layout == ItemPageLayout::InitData;
  }
  /// A current-layout item's price: the first tier's (the smallest minimum order).
  std::string ItemPrice() const;
  /// The attributes as the older pages' summary sentence lists them.
  std::string AttributeSentence() const;
  /// The price ranges of the tiers (one price per minimum order).
  std::string PriceRangesText() const;
};

}  // namespace plexomar
