#pragma once
// One row of the item list: name, price, address, item id (the four columns).

#include <string>
#include <string_view>

namespace plexomar {

struct ItemRow {
  std::string name;     // column 0: page title or link text
  std::string price;    // column 1: price as a list page shows it; empty for single adds
  std::string address;  // column 2: the item's address
  std::string id;       // column 3: the offer id (digits)

  bool operator==(const ItemRow&) const = default;
};

/// The longest offer id a row takes, in digits.
inline constexpr std::size_t kMaxItemIdDigits = 20;

/// An offer id a row may hold: 1 to kMaxItemIdDigits ASCII digits, nothing else.
inline bool IsItemId(std::string_view id) {
  if (id.empty() || id.size() > kMaxItemIdDigits) return false;
  for (char c : id)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace plexomar
