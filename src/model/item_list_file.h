#pragma once
// The item list file (import and export): GBK text, one row per line ended by
// CR LF, the fields name, id, price, address joined by "||" (not the column
// order). No header, no quoting: a "||" inside a value cannot be stored, so
// every "|" of a value is written as the full-width "｜" and line breaks as
// spaces. Lines that are not rows are never dropped: a rewrite keeps them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/item_row.h"

namespace plexomar {

/// The file's text (UTF-8) for the rows: one "name||id||price||address\r\n" per row,
/// then leading and trailing spaces (half- and full-width) of the whole text removed.
std::string ItemListText(const std::vector<ItemRow>& rows);

/// A value as the list file can hold it: "|" becomes "｜", CR, LF and TAB
/// become spaces, other control characters (NUL …) are left out.
std::string ItemListField(std::string_view value);

/// The most an item list file may hold: far more than the rows a run takes.
inline constexpr std::uintmax_t kItemListFileLimit = std::uintmax_t{64} << 20;

struct ItemListFileRead {
  bool opened = false;  // false: the file could not be read
  /// Why not, naming the file, when it exists (no regular file, larger
  /// than kItemListFileLimit).
  std::string problem;
  std::vector<ItemRow> rows;
  /// Non-empty lines that are no row, as their bytes in the file (no line end).
  std::vector<std::string> unparsedLines;
  /// Every line of the file as its bytes, its own line end included, empty
  /// lines too: the file is these joined.
  std::vector<std::string> lines;
  /// For each row, the index of its line in lines.
  std::vector<std::size_t> rowLines;
};

/// Rows of a file's bytes (GBK). A line ends at LF, CR LF or a lone CR; it is
/// split at every "||" into the texts before each separator plus the text after the
/// last one when that is not empty. Lines with exactly four parts are rows; every
/// other non-empty line is kept in unparsedLines.
ItemListFileRead SplitItemListBytes(std::string_view bytes);
/// The rows of SplitItemListBytes.
std::vector<ItemRow> ParseItemListBytes(std::string_view bytes);

/// Writes ItemListText as GBK, then the unparsed lines as they were, each with
/// CR LF, replacing the file atomically (WriteFileAtomically): on failure the
/// old file is left whole. False when it could not be written.
bool WriteItemListFile(const std::filesystem::path& file, const std::vector<ItemRow>& rows,
                       const std::vector<std::string>& unparsedLines = {},
                       std::string* error = nullptr);

ItemListFileRead ReadItemListFile(const std::filesystem::path& file);

/// The bytes of the file that was read, without the lines of the rows whose
/// flag in dropRows is set: every other line, row or not, comes back byte for
/// byte (its encoding, spaces and line end as they were), so a rewrite after a
/// run changes nothing but the rows the run wrote.
std::string ItemListBytesWithout(const ItemListFileRead& read, const std::vector<bool>& dropRows);

}  // namespace plexomar
