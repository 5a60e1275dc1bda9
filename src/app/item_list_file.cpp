/*
 * Turns item rows into lines of GBK text and back. Writing passes from ItemListText through
 * Utf8ToGbk to WriteWholeFile; reading passes from ReadWholeFile to ParseItemListBytes, which
 * hands each line to AddLine. ItemListText and AddLine must agree on the field order, since a line
 * carries no field names.
 */
#include "app/item_list_file.h"

#include "app/file_bytes.h"
#include "web/encoding.h"

namespace plexomar {
namespace {

constexpr std::string_view kSeparator = "||";
constexpr std::string_view kFullWidthSpace = "\xE3\x80\x80";  // U+3000

std::string_view TrimSpaces(std::string_view text) {
  for (;;) {
    if (!text.empty() && text.front() == ' ')
      text.remove_prefix(1);
    else if (text.starts_with(kFullWidthSpace))
      text.remove_prefix(kFullWidthSpace.size());
    else
      break;
  }
  for (;;) {
    if (!text.empty() && text.back() == ' ')
      text.remove_suffix(1);
    else if (text.ends_with(kFullWidthSpace))
      text.remove_suffix(kFullWidthSpace.size());
    else
      break;
  }
  return text;
}

void AddLine(std::string_view line, std::vector<ItemRow>& rows) {
  std::string_view parts[4];
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    auto sep = line.find(kSeparator, start);
    if (sep == std::string_view::npos) break;
    // parts is full, so one more separator rejects the line before anything is written past the
    // array.
    if (count == 4) return;
    parts[count++] = line.substr(start, sep - start);
    start = sep + kSeparator.size();
  }
  // An empty tail is not a part: "a||b||c||d||" still gives a row, while "a||b||c||" has only
  // three parts and is skipped.
  if (start < line.size()) {
    if (count == 4) return;
    parts[count++] = line.substr(start);
  }
  if (count != 4) return;
  // The id is second in the line but last here, because designated initializers must follow the
  // order of ItemRow's members.
  rows.push_back(ItemRow{.name = std::string(parts[0]),
                         .price = std::string(parts[2]),
                         .address = std::string(parts[3]),
                         .id = std::string(parts[1])});
}

}  // namespace

std::string ItemListText(const std::vector<ItemRow>& rows) {
  std::string text;
  for (const auto& row : rows) {
    text += row.name;
    text += kSeparator;
    text += row.id;
    text += kSeparator;
    text += row.price;
    text += kSeparator;
    text += row.address;
    text += "\r\n";
  }
  // The final CR LF stops the trim at the end, so when there are rows only spaces before the first
  // name go.
  return std::string(TrimSpaces(text));
}

std::vector<ItemRow> ParseItemListBytes(std::string_view bytes) {
  // Decoding comes before splitting because the second byte of a GBK character can be 0x7C, the
  // code of '|'.
  std::string text = GbkToUtf8(bytes);
  std::vector<ItemRow> rows;
  std::string_view rest(text);
  while (!rest.empty()) {
    auto lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    AddLine(line, rows);
  }
  return rows;
}

bool WriteItemListFile(const std::filesystem::path& file, const std::vector<ItemRow>& rows) {
  return WriteWholeFile(file, Utf8ToGbk(ItemListText(rows)));
}

ItemListFileRead ReadItemListFile(const std::filesystem::path& file) {
  ItemListFileRead result;
  auto bytes = ReadWholeFile(file);
  // opened stays false here, which tells an unreadable file from one without valid rows.
  if (!bytes) return result;
  result.opened = true;
  result.rows = ParseItemListBytes(*bytes);
  return result;
}

}  // namespace plexomar
