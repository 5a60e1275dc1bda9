#pragma once
// All output fields of one copied item, as the package writers read them:
// texts as they are (the writers quote, escape and mend them); the Business
// Assistant's productFeatureList, skuArray and skuPics are JSON texts.

#include <string>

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
  std::string productFeatureList;
  std::string skuArray;
  std::string skuPics;
  std::string priceRanges;
  std::string isSkuTradeSupported = "0";
};

}  // namespace plexomar
