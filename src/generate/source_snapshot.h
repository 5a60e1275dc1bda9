#pragma once
// What a copied item looked like at its source the last time the program
// read it: the marketplace's own values (before the seller's rules), the
// listing price the rules made of them, and where the item went. A run
// remembers each item it writes; a check of the source compares the page of
// today with it (source_watch.h). Taken from the typed page the pipeline
// holds, never from package text.

#include <cstdint>
#include <string>
#include <vector>

#include "model/app_settings.h"
#include "model/seller_rules.h"
#include "pages/item_page.h"

namespace plexomar {

/// One SKU at the source, known by its value texts.
struct SourceSku {
  std::string values;  // "红色/XL": the axis values joined by "/"
  std::string price;   // its own price; "" when it takes the item's
  std::string stock;   // "" when the page gives none
  bool operator==(const SourceSku&) const = default;
};

struct SourceSnapshot {
  std::string offerId;
  std::string address;  // the item page's address
  std::string title;    // as the page gives it, entities decoded, before the title rules
  std::string price;    // the item's price at the source, the one its listing is based on
  /// The item price after the seller's price formula in force when it was
  /// taken: what the listing asks.
  std::string listingPrice;
  std::string quantity;
  std::vector<SourceSku> skus;  // in page order
  /// Not on sale any more (answered 404/410 or a take-down page); why.
  bool gone = false;
  std::string goneReason;
  std::int64_t checkedAt = 0;  // when it was last read (Unix seconds)
  std::int64_t changedAt = 0;  // when a check last found a change (0: never)
  std::string packagePath;     // the package it was last written to
  PackageFormat format = PackageFormat::TaobaoCsv;
  std::string rules;  // the seller's rules in force then: "key=value" lines
};

/// The item's price a listing is based on, as the CSV package's price field
/// takes it: the last SKU's own price in page order, else the page's
/// reference price.
std::string SourceItemPrice(const ItemPage& page);

/// The rules that are on, as "key=value" lines in the order of the settings.
std::string RulesInForceText(const SellerRules& rules);

}  // namespace plexomar
