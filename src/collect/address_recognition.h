#pragma once
// Recognition of pasted addresses and of single item pages: pure functions of
// text, so every rule can be checked offline.

#include <string>
#include <string_view>

namespace plexomar {

struct InstallSettings;

/// Kind and key of a category address (mode "列表"). The containment tests
/// respect case, the value searches ignore it; a value is taken only between
/// "&name=" and a following "&", so a parameter first after "?" or last in the
/// address gives an empty key. Later rows of the table win over earlier ones.
struct CategoryAddress {
  int kind = 0;
  std::string key;  // trimmed; "" when nothing was recognised
};
CategoryAddress RecognizeCategoryAddress(std::string_view address);

/// The host between "http://" (else "https://") and the next "/", trimmed;
/// "" when there is no "/" after the host.
std::string HostOfAddress(std::string_view address);

/// Host (and port) of a base URL of the installation settings ("https://h:p" -> "h:p").
std::string HostOfBaseUrl(std::string_view baseUrl);

/// The host of a shop address, or "" when the address is not one: no host, or
/// the host of the 1688 or Tmall item-detail pages (exact comparisons).
std::string ShopHostOf(std::string_view address, const InstallSettings& install);

/// True when the address is on the marketplace: a host of 1688.com or the
/// installation's item-detail host.
bool IsMarketplaceAddress(std::string_view address, const InstallSettings& install);

/// Offer id and title of an item page's text; both untrimmed as found.
struct ItemPageFields {
  std::string offerId;
  std::string title;
  std::string price;  // current-layout pages only: the item's price
  /// True when both hold more than spaces.
  bool Recognised() const;
};
ItemPageFields ParseItemPage(std::string_view pageText);

/// A number read as the window reads typed numbers: leading blanks, an optional
/// sign and the digits that follow; anything else (or nothing) gives 0. Values
/// beyond the range of int are clamped.
int TextToInt(std::string_view text);

}  // namespace plexomar
