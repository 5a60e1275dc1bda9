#pragma once
// The item list file (import and export): GBK text, one row per line ended by
// CR LF, the fields name, id, price, address joined by "||" (not the column
// order). No header, no quoting: a "||" inside a value cannot be stored.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/item_row.h"

namespace plexomar {

/// The file's text (UTF-8) for the rows: one "name||id||price||address\r\n" per row,
/// then leading and trailing spaces (half- and full-width) of the whole text removed.
std::string ItemListText(const std::vector<ItemRow>& rows);

/// Rows of a file's bytes (GBK). A line ends at LF (a CR before it is dropped); it is
/// split at every "||" into the texts before each separator plus the text after the
/// last one when that is not empty. Lines with exactly four parts are rows; every
/// other line is skipped.
std::vector<ItemRow> ParseItemListBytes(std::string_view bytes);

/// Writes ItemListText as GBK, replacing the file. False when it could not be written.
bool WriteItemListFile(const std::filesystem::path& file, const std::vector<ItemRow>& rows);

struct ItemListFileRead {
  bool opened = false;  // false: the file could not be read
  std::vector<ItemRow> rows;
};
ItemListFileRead ReadItemListFile(const std::filesystem::path& file);

}  // namespace plexomar
