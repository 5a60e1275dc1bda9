#pragma once
// One row of the item list: name, price, address, item id (the four columns).

#include <string>

namespace plexomar {

struct ItemRow {
  std::string name;     // column 0: page title or link text
  std::string price;    // column 1: price as a list page shows it; empty for single adds
  std::string address;  // column 2: the item's address
  std::string id;       // column 3: the offer id (digits)

  bool operator==(const ItemRow&) const = default;
};

}  // namespace plexomar
