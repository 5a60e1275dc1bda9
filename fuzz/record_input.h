#pragma once
// How the record fuzz target reads its input, shared with the test that
// replays the inputs it once failed on: the record's fields separated by \x01.

#include <string>
#include <string_view>

#include "generate/item_record.h"
#include "web/encoding.h"

namespace plexomar::fuzz {

inline ItemRecord RecordFromFuzzInput(std::string_view input) {
  ItemRecord record;
  std::string* fields[] = {
      &record.title,   &record.cid,         &record.location_state, &record.location_city,
      &record.price,   &record.num,         &record.description,    &record.cateProps,
      &record.picture, &record.skuProps,    &record.foodparame,     &record.num_id,
      &record.unit,    &record.listedPrice, &record.skuArray,       &record.priceRanges};
  std::size_t pos = 0;
  for (std::string* field : fields) {
    const std::size_t end = input.find('\x01', pos);
    // Fields come from page text, where zero bytes are already spaces.
    *field = PageText(
        input.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos),
        "text/plain; charset=utf-8");
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  // An item without a title is never written, so no record has none.
  if (record.title.empty()) record.title = "t";
  return record;
}

}  // namespace plexomar::fuzz
