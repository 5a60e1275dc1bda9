#pragma once
// Today's item pages carry the whole item as one data object in a script
// instead of the markers the older pages spread over their text. Two layouts
// are in use:
//   - window.context=(function(b,d){…})(window.contextPath,{…}); a JavaScript
//     object literal (bare numeric keys, {"$ref":"$.…"} back-references);
//   - window.__INIT_DATA={…} strict JSON up to </script>, page components
//     under changing numeric keys, told apart by their componentType.
// The reader finds the object, parses it once and takes every value the
// pipeline needs; a page with such an object is read from it alone, however
// much older-looking markup (CSS, meta tags) it also carries.

#include <string>
#include <string_view>
#include <utility>

#include "pages/item_page.h"
#include "web/cancel_token.h"

namespace plexomar {

/// Which reader a page is for: a page that assigns a data object is of that
/// object's layout whatever older markers it also holds; a page with the
/// older summary sentence and no data object is an older page.
ItemPageLayout DetectItemPageLayout(std::string_view pageText);
/// The page model, filled by the one reader of the page's layout; layout
/// None (and nothing else) when the page is of no layout we know.
/// stop (when given) is looked at while a data object is read: once it is
/// cancelled the reading ends at once with an error.
ItemPage ReadItemPage(std::string_view pageText, const CancelToken* stop = nullptr);

/// Finds and reads the data object of either current layout. layout stays
/// None when the page has none; a malformed or truncated object sets error
/// (never throws).
ItemPage ReadCurrentItemPage(std::string_view pageText, const CancelToken* stop = nullptr);

/// "山东省济宁市" -> {山东, 济宁}; "上海市" -> {上海, 上海};
/// "广西壮族自治区南宁市" -> {广西, 南宁}.
std::pair<std::string, std::string> SplitLocation(std::string_view location);

}  // namespace plexomar
