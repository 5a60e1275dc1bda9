/*
 * Fills the page model of an older item page by searching the whole text anew for one value after
 * another. Most values are cut out between two markers; the category name, main images, prices and
 * SKUs have readers of their own. No reader uses another's result, so a missing value does not
 * disturb the rest and the order of the calls is free.
 */
#include "pages/older_item_page.h"

#include "pages/sku_extract.h"
#include "regex/regex_object.h"
#include "web/text_utils.h"

namespace plexomar {

std::string ReadCatid(std::string_view page) { return TextBetween(page, "catid':'", "'"); }

std::string ReadCategoryName(std::string_view page) {
  constexpr std::string_view kName = "categoryName";
  for (std::size_t at = page.find(kName); at != std::string_view::npos;
       at = page.find(kName, at + kName.size())) {
    // At position 0 there is no character in front that could be the opening quote.
    if (at == 0) continue;
    const char quote = page[at - 1];
    std::size_t p = at + kName.size();
    // The same quote must stand on both sides, which rules out longer names such as
    // "subcategoryName" and uses without quotes.
    if ((quote != '\'' && quote != '"') || p >= page.size() || page[p] != quote) continue;
    ++p;
    while (p < page.size() && page[p] == ' ') ++p;
    if (p >= page.size() || page[p] != ':') continue;
    ++p;
    while (p < page.size() && page[p] == ' ') ++p;
    // A value without quotes, such as null, sends the search on to the next entry.
    if (p >= page.size() || (page[p] != '\'' && page[p] != '"')) continue;
    // The value may use the other kind of quote than its key: "categoryName": 'x' gives x.
    const char valueQuote = page[p++];
    const std::size_t end = page.find(valueQuote, p);
    // From here on this entry decides: an unclosed or refused value gives "" and later entries are
    // not tried.
    if (end == std::string_view::npos) return {};
    // The name becomes a search keyword and a log text: one line, no markup.
    std::string name = Trim(page.substr(p, end - p));
    if (name.find_first_of("<>\r\n") != std::string::npos) return {};
    return name;
  }
  return {};
}

std::string OlderItemTitle(std::string_view pageText) {
  return TextBetween(pageText, "。这是", "的详细页面。");
}

std::string ItemQuantity(std::string_view pageText) {
  return TextBetween(pageText, "max#引号:#引号", "#引号");
}

std::string DescriptionAddress(std::string_view itemPage) {
  return TextBetween(itemPage, "data-tfs-url=\"", "\"");
}

std::string PageAttributeSentence(std::string_view pageText) {
  // The page's summary sentence ends its attribute list with "。我们还为".
  return TextBetween(pageText, "详细页面。", "。我们还为");
}

std::vector<std::string> OlderMainImages(std::string_view pageText, bool* cutShort) {
  RegexObject pattern;
  // The ~ delimiter is needed because the pattern itself contains )" and would end a plain raw
  // string there.
  pattern.Create(R"~("original":"(.*?)"}'>)~");
  const int found = pattern.Execute(pageText);
  // Written on success too, so an old value in the caller's flag does not survive.
  if (cutShort) *cutShort = pattern.Failed();
  std::vector<std::string> addresses;
  addresses.reserve(static_cast<std::size_t>(found));
  for (int j = 1; j <= found; ++j) addresses.push_back(pattern.GroupText(j, 1));
  return addresses;
}

ItemPage ReadOlderItemPage(std::string_view pageText) {
  ItemPage page;
  // Set without looking at the text: choosing the reader is up to the caller.
  page.layout = ItemPageLayout::Older;
  page.title = OlderItemTitle(pageText);
  page.quantity = ItemQuantity(pageText);
  page.unit = TextBetween(pageText, "unit':'", "'");
  page.categoryId = ReadCatid(pageText);
  page.categoryName = ReadCategoryName(pageText);
  PriceRanges ranges = ReadPriceRanges(pageText);
  page.priceRanges = std::move(ranges.text);
  // Only the single-price fallback leaves the price to the SKUs.
  page.rangePriced = !ranges.fallback;
  page.referencePrice = TextBetween(pageText, "refPrice':'", "'");
  page.listedPrice = TextBetween(pageText, "<td class=#引号de-value#引号>&yen;", "</td>");
  for (SkuMapEntry& entry : ReadSkuMap(pageText)) {
    PageSku sku;
    sku.first = std::move(entry.first);
    sku.second = std::move(entry.second);
    sku.twoValues = entry.twoValues;
    // The SKU's price is the entry's discount price.
    sku.price = std::move(entry.discountPrice);
    sku.stock = std::move(entry.stock);
    page.skus.push_back(std::move(sku));
  }
  page.salesPictures = ReadSalesPictures(pageText);
  bool imagesCutShort = false;
  page.mainImages = OlderMainImages(pageText, &imagesCutShort);
  // The images found are kept; this entry names the part that may be incomplete.
  if (imagesCutShort) page.cutShort.push_back("主图");
  page.attributeSentence = PageAttributeSentence(pageText);
  page.descriptionUrl = DescriptionAddress(pageText);
  page.province = TextBetween(pageText, "province=", ";");
  page.city = TextBetween(pageText, "city=", "#引号");
  // The map's text is kept beside the SKUs read from it above.
  page.older.skuMap = OlderSkuMapText(pageText);
  OlderSkuPictures pictures = ReadOlderSkuPictures(pageText);
  page.older.skuPictures = std::move(pictures.pictures);
  page.older.skuPictureProp = std::move(pictures.prop);
  return page;
}

}  // namespace plexomar
