#pragma once
// A finished item's record as the run's journal keeps it: a versioned,
// self-describing row (a JSON object naming each field), so that a continued
// run takes the item back as a record, never by reading package text.

#include <optional>
#include <string>
#include <string_view>

#include "generate/item_record.h"

namespace plexomar {

/// The record as one row.
std::string RecordRow(const ItemRecord& record);

/// The record a row holds; nothing for a row that is not one of this
/// version's (not JSON, another version, a field that is not a text, attributes
/// that are not [id, value] pairs of texts). Fields
/// the row does not name keep their defaults; names it holds besides are passed over.
std::optional<ItemRecord> ReadRecordRow(std::string_view row);

}  // namespace plexomar
