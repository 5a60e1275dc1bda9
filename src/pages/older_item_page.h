#pragma once
// The older item pages: no data object, their values sit behind markers
// spread over the text (the summary sentence of the description meta, the
// iDetailConfig script, the SKU map, the image galleries). These readers take
// each value from its marker exactly as the package has always taken it.

#include <string>
#include <string_view>
#include <vector>

#include "pages/item_page.h"

namespace plexomar {

/// Every value of an older page, each from its own marker.
ItemPage ReadOlderItemPage(std::string_view pageText);

/// The title between "。这是" and "的详细页面。", entities as the page has them.
std::string OlderItemTitle(std::string_view pageText);
/// The quantity offered: the text after max":" up to the next double quote.
std::string ItemQuantity(std::string_view pageText);
/// The 1688 category id of the item page.
std::string ReadCatid(std::string_view page);
/// The category name an old-layout page carries next to its id (a
/// 'categoryName':'…' or "categoryName":"…" entry); "" when it has none.
std::string ReadCategoryName(std::string_view page);
/// The description address named by the item page ("" when the page has none).
std::string DescriptionAddress(std::string_view itemPage);
/// The attribute list of the page's summary sentence ("" when it has none).
std::string PageAttributeSentence(std::string_view pageText);
/// The main image addresses of the page's gallery, in page order. *cutShort
/// (when given) says whether the pattern engine gave up part-way.
std::vector<std::string> OlderMainImages(std::string_view pageText, bool* cutShort = nullptr);

}  // namespace plexomar
