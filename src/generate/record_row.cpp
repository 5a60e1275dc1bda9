/*
 * Turns an item record into one line of JSON text and back, with one table of names and member
 * pointers driving both directions. The writer builds the text by hand: the version, the text
 * fields in table order, then the attributes as two-element arrays. The reader parses with
 * simdjson, checks the version before it looks at a field, and copies every text out of the
 * parser's memory. A known name with a value of the wrong type rejects the whole row.
 */
#include "generate/record_row.h"

#include <simdjson.h>

#include <cstdio>
#include <iterator>

namespace plexomar {
namespace {

// Raised whenever a field changes meaning: a row of another version is not read.
constexpr std::int64_t kRowVersion = 3;

struct FieldName {
  std::string_view name;
  std::string ItemRecord::*field;
};

// These names are the stored format. A renamed entry would make rows already written under the
// same version lose that field without an error, because the reader skips names it does not find.
constexpr FieldName kFields[] = {
    {"title", &ItemRecord::title},
    {"cid", &ItemRecord::cid},
    {"location_state", &ItemRecord::location_state},
    {"location_city", &ItemRecord::location_city},
    {"price", &ItemRecord::price},
    {"num", &ItemRecord::num},
    {"description", &ItemRecord::description},
    {"cateProps", &ItemRecord::cateProps},
    {"picture", &ItemRecord::picture},
    {"skuProps", &ItemRecord::skuProps},
    {"inputPids", &ItemRecord::inputPids},
    {"inputValues", &ItemRecord::inputValues},
    {"propAlias", &ItemRecord::propAlias},
    {"input_custom_cpv", &ItemRecord::input_custom_cpv},
    {"foodparame", &ItemRecord::foodparame},
    {"num_id", &ItemRecord::num_id},
    {"outer_id", &ItemRecord::outer_id},
    {"item_weight", &ItemRecord::item_weight},
    {"unit", &ItemRecord::unit},
    {"listedPrice", &ItemRecord::listedPrice},
    {"skuArray", &ItemRecord::skuArray},
    {"skuPics", &ItemRecord::skuPics},
    {"priceRanges", &ItemRecord::priceRanges},
    {"isSkuTradeSupported", &ItemRecord::isSkuTradeSupported},
};
// A field added to the record and not named above (or below, the attributes)
// would be lost on the way through the journal.
static_assert(sizeof(ItemRecord) ==
              std::size(kFields) * sizeof(std::string) + sizeof(std::vector<AttributePair>));
constexpr std::string_view kAttributes = "attributes";

void AppendJsonText(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

std::string RecordRow(const ItemRecord& record) {
  std::string row = "{\"version\":" + std::to_string(kRowVersion);
  for (const FieldName& f : kFields) {
    row += ',';
    AppendJsonText(row, f.name);
    row += ':';
    AppendJsonText(row, record.*f.field);
  }
  row += ',';
  AppendJsonText(row, kAttributes);
  row += ":[";
  for (const AttributePair& pair : record.attributes) {
    // A finished pair ends with ']', so the last character is '[' only before the first pair.
    if (row.back() != '[') row += ',';
    row += '[';
    AppendJsonText(row, pair.id);
    row += ',';
    AppendJsonText(row, pair.value);
    row += ']';
  }
  return row + "]}";
}

std::optional<ItemRecord> ReadRecordRow(std::string_view row) {
  simdjson::dom::parser parser;
  simdjson::dom::object object;
  if (parser.parse(row.data(), row.size()).get(object) != simdjson::SUCCESS) return std::nullopt;
  std::int64_t version = 0;
  if (object["version"].get(version) != simdjson::SUCCESS || version != kRowVersion)
    return std::nullopt;
  ItemRecord record;
  for (const FieldName& f : kFields) {
    simdjson::dom::element value;
    // An absent name is no error: the field keeps the default of the fresh record.
    if (object[f.name].get(value) != simdjson::SUCCESS) continue;
    std::string_view text;
    if (value.get(text) != simdjson::SUCCESS) return std::nullopt;
    // The view points into memory owned by the local parser, so the text must be copied before
    // returning.
    record.*f.field = std::string(text);
  }
  simdjson::dom::array attributes;
  if (object[kAttributes].get(attributes) == simdjson::SUCCESS) {
    for (simdjson::dom::element pair : attributes) {
      simdjson::dom::array both;
      std::string_view id, value;
      if (pair.get(both) != simdjson::SUCCESS || both.size() != 2 ||
          both.at(0).get(id) != simdjson::SUCCESS || both.at(1).get(value) != simdjson::SUCCESS)
        return std::nullopt;
      record.attributes.push_back({std::string(id), std::string(value)});
    }
  } else if (object[kAttributes].error() != simdjson::NO_SUCH_FIELD) {
    // Only an absent attributes field is accepted as no attributes; a value there that is not an
    // array rejects the row.
    return std::nullopt;
  }
  return record;
}

}  // namespace plexomar
