#pragma once
// Today's item pages carry the whole item as one data object in a script
// instead of the markers the older pages spread over their text. Two layouts
// are in use:
//   - window.context=(function(b,d){…})(window.contextPath,{…}); a JavaScript
//     object literal (bare numeric keys, {"$ref":"$.…"} back-references);
//   - window.__INIT_DATA={…} strict JSON up to </script>, page components
//     under changing numeric keys, told apart by their componentType.
// The reader finds the object, parses it once and takes every value the
// pipeline needs; the steps take them from the item's context whenever the
// older markers give them nothing, so no step parses JSON of its own.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plexomar {

enum class ItemPageLayout {
  None,      // no data object: an older page (or no item page at all)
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
  std::string price;       // its own price (see ReadCurrentItemPage)
  std::string stock;       // canBookCount; "0" is a SKU all the same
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

/// Everything the pipeline takes from a current-layout page.
struct CurrentItemPage {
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
  std::vector<PageSkuAxis> axes;
  std::vector<PageSku> skus;  // in page order
  std::vector<std::string> mainImages;
  std::vector<PageAttribute> attributes;
  std::string descriptionUrl;
  std::string location;  // e.g. 山东省济宁市
  std::string province;  // 山东
  std::string city;      // 济宁

  /// A data object was found and read.
  bool Usable() const { return layout != ItemPageLayout::None && error.empty(); }
  /// A data object was found but could not be read (malformed, truncated).
  bool Broken() const { return layout != ItemPageLayout::None && !error.empty(); }
  /// The item's price: the first tier's (the smallest minimum order).
  std::string ItemPrice() const;
  /// The attributes as the older pages' summary sentence lists them:
  /// "name:value" pieces joined by "，", several values joined by ",".
  std::string AttributeSentence() const;
  /// The price ranges of the Business Assistant package: beginAmount:price
  /// per tier joined by "`" (one price per minimum order).
  std::string PriceRangesText() const;
};

/// Finds and reads the data object of either current layout. layout stays
/// None when the page has none; a malformed or truncated object sets error
/// (never throws).
CurrentItemPage ReadCurrentItemPage(std::string_view pageText);

/// The page's data object as strict JSON: bare numeric keys quoted. Strings
/// are copied untouched. Exposed for tests.
std::string QuoteBareNumericKeys(std::string_view objectText);

/// "山东省济宁市" -> {山东, 济宁}; "上海市" -> {上海, 上海};
/// "广西壮族自治区南宁市" -> {广西, 南宁}.
std::pair<std::string, std::string> SplitLocation(std::string_view location);

}  // namespace plexomar
