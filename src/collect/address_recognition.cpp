/*
 * Turns pasted addresses and page text into the hosts, category keys and item fields that
 * collecting works from. The address functions cut text between fixed markers and build on one
 * another: the shop and marketplace checks both start from HostOfAddress and compare with hosts
 * from the installation's settings. ParseItemPage looks for the older page marker first and the
 * page's data object second. No match shows as an empty value, zero or false, so callers must test
 * for it.
 */
#include "collect/address_recognition.h"

#include <climits>

#include "model/install_settings.h"
#include "pages/item_page_reader.h"
#include "web/text_utils.h"

namespace plexomar {

CategoryAddress RecognizeCategoryAddress(std::string_view address) {
  CategoryAddress result;
  auto contains = [&](std::string_view part) {
    return address.find(part) != std::string_view::npos;
  };
  // Each match replaces the whole result, so the order decides: an address with both "&catId=5&"
  // and "keywords=a" first becomes {2, "5"} and ends as {3, the whole address}.
  if (contains("scid=")) result = {1, Trim(TextBetween(address, "&scid=", "&", 1, true))};
  if (contains("catId=")) result = {2, Trim(TextBetween(address, "&catId=", "&", 1, true))};
  if (contains("category-")) result = {2, Trim(TextBetween(address, "category-", ".", 1, true))};
  if (contains("offerlist_") || contains("keywords=")) result = {3, Trim(address)};
  return result;
}

std::string HostOfAddress(std::string_view address) {
  std::string host = Trim(TextBetween(address, "http://", "/", 1, true));
  if (host.empty()) host = Trim(TextBetween(address, "https://", "/", 1, true));
  return host;
}

std::string HostOfBaseUrl(std::string_view baseUrl) {
  std::size_t start = baseUrl.find("://");
  start = start == std::string_view::npos ? 0 : start + 3;
  std::size_t end = baseUrl.find('/', start);
  return std::string(baseUrl.substr(start, end == std::string_view::npos ? end : end - start));
}

std::string ShopHostOf(std::string_view address, const InstallSettings& install) {
  std::string host = HostOfAddress(address);
  if (host.empty() || host == HostOfBaseUrl(install.itemDetail) ||
      host == HostOfBaseUrl(install.tmallDetail))
    return {};
  return host;
}

bool ItemPageFields::Recognised() const { return !Trim(offerId).empty() && !Trim(title).empty(); }

ItemPageFields ParseItemPage(std::string_view pageText) {
  ItemPageFields fields;
  fields.offerId = TextBetween(pageText, "offer_id:#引号", "#引号,", 1, true);
  if (Trim(fields.offerId).empty()) {
    // Current-layout pages name the item in their data object, the price too.
    const ItemPage page = ReadItemPage(pageText);
    // Without usable data the id stays blank, so Recognised() is false and the caller reports no
    // item.
    if (!page.FromDataObject() || !page.Usable()) return fields;
    fields.offerId = page.offerId;
    fields.title = page.title;
    fields.price = page.ItemPrice();
    if (fields.price.empty() && !page.skus.empty()) fields.price = page.skus.front().price;
    return fields;
  }
  // The page's summary names the item as list pages do; the title tag adds
  // the shop's name after " - ".
  const ItemPage page = ReadItemPage(pageText);
  if (page.Usable()) {
    fields.title = page.title;
    fields.price = page.ItemPrice();
    if (fields.price.empty()) fields.price = page.listedPrice;
    if (fields.price.empty() && !page.skus.empty()) fields.price = page.skus.front().price;
  }
  if (Trim(fields.title).empty())
    fields.title = TextBetween(pageText, "<title>", "</title>", 1, true);
  if (fields.title.empty()) fields.title = TextBetween(pageText, "<title >", "</title>", 1, true);
  return fields;
}

bool IsMarketplaceAddress(std::string_view address, const InstallSettings& install) {
  std::string host = AsciiLower(HostOfAddress(address));
  if (host.empty()) {
    // "http://detail.1688.com" with no path after the host.
    const std::size_t scheme = address.find("://");
    // HostOfAddress needs a slash after the host, so here everything behind the scheme counts as
    // the host.
    if (scheme != std::string_view::npos) host = AsciiLower(Trim(address.substr(scheme + 3)));
  }
  if (host.empty()) return false;
  if (host == AsciiLower(HostOfBaseUrl(install.itemDetail))) return true;
  const std::string_view domain = "1688.com";
  // The port is cut off before the domain test, and the dot check keeps lookalikes out:
  // "shop.1688.com:80" passes, "my1688.com" does not.
  const std::string_view name = std::string_view(host).substr(0, host.find(':'));
  return name == domain || (name.size() > domain.size() && name.ends_with(domain) &&
                            name[name.size() - domain.size() - 1] == '.');
}

int TextToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT_MAX) {
      // Held at one past INT_MAX, the value cannot overflow however many digits follow. Negated it
      // is INT_MIN for a 32-bit int, so long negative numbers clamp too.
      value = static_cast<long long>(INT_MAX) + 1;  // sticky: enough to clamp either way
    }
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace plexomar
