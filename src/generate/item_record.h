#pragma once
// All output fields of one copied item, as the package writers read them:
// texts as they are (the writers quote, escape and mend them); the Business
// Assistant's attributes as pairs, its skuArray and skuPics as JSON texts.

#include <string>
#include <vector>

#include "pages/publish_form.h"

namespace plexomar {

struct ItemRecord {
  std::string title;
  std::string cid;
  std::string location_state;
  std::string location_city;
  std::string price;
  std::string num;
  std::string description;
  std::string cateProps;
  std::string picture;
  std::string skuProps;
  std::string inputPids;
  std::string inputValues;
  std::string propAlias;
  std::string input_custom_cpv;
  std::string foodparame;
  std::string num_id;
  std::string outer_id;  // the merchant code: the offer id when the seller asks for it
  std::string item_weight;
  // Business Assistant package only.
  /// The product's attributes with their ids, in the page's order; the
  /// writer lists them with the price ranges, the unit and the price.
  std::vector<AttributePair> attributes;
  std::string unit;
  std::string listedPrice;
  std::string skuArray;
  std::string skuPics;
  std::string priceRanges;
  std::string isSkuTradeSupported = "0";
};

}  // namespace plexomar
