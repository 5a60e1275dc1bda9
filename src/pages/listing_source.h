#pragma once
// What the current category or shop enumeration reads: set by the address
// recognition, extended by the start of the enumeration, and kept between
// commands (the next add resets kind and key, the next start the page fields).

#include <string>

namespace plexomar {

struct ListingSource {
  /// 0 none; 1 category by "scid"; 2 category by "catId" or "category-";
  /// 3 a list address used unchanged.
  int kind = 0;
  /// The scid, the category id, or the whole list address.
  std::string key;
  /// The shop's host (with a port when the address had one), no scheme, no "/".
  std::string host;
  /// Number of the last page to read.
  int lastPage = 0;
  /// Number of the page read last; the next page read is pagesRead + 1.
  int pagesRead = 0;
};

}  // namespace plexomar
