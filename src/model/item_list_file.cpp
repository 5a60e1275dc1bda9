/*
 * Converts between item rows and the "||"-separated GBK list file. Reading cuts the raw bytes into
 * lines first and decodes each line by itself, so the result holds both the parsed rows and the
 * untouched bytes they came from. That gives two ways to write: WriteItemListFile builds the text
 * anew from rows, while ItemListBytesWithout joins the original lines again, minus those of
 * dropped rows. The second depends on rowLines staying in step with rows.
 */
#include "model/item_list_file.h"

#include <algorithm>

#include "model/file_bytes.h"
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

// Adds a row only when the line has exactly four parts; otherwise rows is left as it was. A text
// after the last separator counts only if it is not empty: "a||7||5||b" and "a||7||5||b||" are
// both rows, "a||7||5||" is not.
bool AddLine(std::string_view line, std::vector<ItemRow>& rows) {
  std::string_view parts[4];
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    auto sep = line.find(kSeparator, start);
    if (sep == std::string_view::npos) break;
    // Checked before storing, as a fifth part would be written past the end of parts.
    if (count == 4) return false;
    parts[count++] = line.substr(start, sep - start);
    start = sep + kSeparator.size();
  }
  if (start < line.size()) {
    if (count == 4) return false;
    parts[count++] = line.substr(start);
  }
  if (count != 4) return false;
  // The file order is name, id, price, address, hence the indexes 0, 2, 3, 1. The strings copy the
  // views, so line may be a temporary.
  rows.push_back(ItemRow{.name = std::string(parts[0]),
                         .price = std::string(parts[2]),
                         .address = std::string(parts[3]),
                         .id = std::string(parts[1])});
  return true;
}

}  // namespace

std::string ItemListField(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  // Works byte by byte on UTF-8: bytes of multi-byte characters are 0x80 or above, and the
  // unsigned cast keeps them from counting as control characters where char is signed.
  for (char c : value) {
    if (c == '|')
      out += "\xEF\xBD\x9C";  // U+FF5C, in GBK too
    else if (c == '\r' || c == '\n' || c == '\t')
      out += ' ';
    else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
      out += c;  // other control characters (a NUL of a page) are left out
  }
  return out;
}

std::string ItemListText(const std::vector<ItemRow>& rows) {
  std::string text;
  for (const auto& row : rows) {
    text += ItemListField(row.name);
    text += kSeparator;
    text += ItemListField(row.id);
    text += kSeparator;
    text += ItemListField(row.price);
    text += kSeparator;
    text += ItemListField(row.address);
    text += "\r\n";
  }
  return std::string(TrimSpaces(text));
}

ItemListFileRead SplitItemListBytes(std::string_view bytes) {
  ItemListFileRead result;
  // Lines are cut in the file's own bytes (GBK never puts CR or LF inside a
  // character), so a line that is no row is kept exactly as it was.
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(start, end - start);
    // min covers a last line without a line end. For "a\r\nb" the first line ends at 1 and next is
    // 3; the second ends at 4, and next stays 4 instead of 5.
    const std::size_t next = std::min(bytes.size(), end + (bytes.substr(end, 2) == "\r\n" ? 2 : 1));
    result.lines.emplace_back(bytes.substr(start, next - start));
    start = next;
    if (line.empty()) continue;
    // The line was already appended to lines, so its index is size() - 1.
    if (AddLine(GbkToUtf8(line), result.rows))
      result.rowLines.push_back(result.lines.size() - 1);
    else
      result.unparsedLines.emplace_back(line);
  }
  return result;
}

std::vector<ItemRow> ParseItemListBytes(std::string_view bytes) {
  return SplitItemListBytes(bytes).rows;
}

bool WriteItemListFile(const std::filesystem::path& file, const std::vector<ItemRow>& rows,
                       const std::vector<std::string>& unparsedLines, std::string* error) {
  std::string bytes = Utf8ToGbk(ItemListText(rows));
  if (!unparsedLines.empty() && !bytes.empty() && !bytes.ends_with('\n')) bytes += "\r\n";
  // These lines are still in the file's own bytes, so they are added after the conversion to GBK,
  // not before it.
  for (const std::string& line : unparsedLines) {
    bytes += line;
    bytes += "\r\n";
  }
  return WriteFileAtomically(file, bytes, error);
}

// dropRows runs parallel to read.rows; rows beyond its end are kept. With no flag set the result
// equals the bytes that were read.
std::string ItemListBytesWithout(const ItemListFileRead& read, const std::vector<bool>& dropRows) {
  std::vector<bool> dropLine(read.lines.size(), false);
  for (std::size_t row = 0; row < read.rowLines.size() && row < dropRows.size(); ++row)
    if (dropRows[row]) dropLine[read.rowLines[row]] = true;
  std::string bytes;
  for (std::size_t i = 0; i < read.lines.size(); ++i)
    if (!dropLine[i]) bytes += read.lines[i];
  return bytes;
}

ItemListFileRead ReadItemListFile(const std::filesystem::path& file) {
  std::string problem;
  auto bytes = ReadWholeFile(file, kItemListFileLimit, problem);
  // opened stays false here; SplitItemListBytes does not set it either, so the success path below
  // must.
  if (!bytes) {
    ItemListFileRead refused;
    refused.problem = std::move(problem);
    return refused;
  }
  ItemListFileRead result = SplitItemListBytes(*bytes);
  result.opened = true;
  return result;
}

}  // namespace plexomar
