/*
 * Writes a header and rows of texts as a workbook through libxlsxwriter or as CSV, chosen by the
 * file's extension. Either way each cell passes through SanitizeUtf8 first.
 */
#include "model/table_file.h"

#include <xlsxwriter.h>

#include <algorithm>

#include "model/file_bytes.h"
#include "web/encoding.h"

namespace plexomar {
namespace {

// A cell holds at most this many characters; longer text is cut rather than lost with the row.
constexpr std::size_t kCellLimit = 32767;

std::string CellText(const std::string& text) {
  std::string valid = SanitizeUtf8(text);
  if (valid.size() <= kCellLimit) return valid;  // bytes >= characters
  std::size_t chars = 0, i = 0;
  // Steps over whole characters, taking each one's length from its lead byte, so the cut never
  // splits one. Of 40000 three-byte characters the first 32767 stay, which is 98301 bytes.
  while (i < valid.size() && chars < kCellLimit) {
    auto c = static_cast<unsigned char>(valid[i]);
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++chars;
  }
  return valid.substr(0, std::min(i, valid.size()));
}

void AppendCsvLine(std::string& out, const TableRow& row) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i) out += ',';
    out += '"';
    for (char c : SanitizeUtf8(row[i])) {
      // A quote inside a field is doubled, so a"b is written as "a""b".
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += "\r\n";
}

}  // namespace

bool WriteTableWorkbook(const std::filesystem::path& file, const TableRow& header,
                        const std::vector<TableRow>& rows) {
  lxw_workbook* book = workbook_new(file.string().c_str());
  if (!book) return false;
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  lxw_format* text = workbook_add_format(book);
  format_set_num_format(text, "@");
  const auto columns = static_cast<lxw_col_t>(header.size());
  // Without this test an empty header would make columns - 1 wrap to the largest column number.
  if (columns > 0) worksheet_set_column(sheet, 0, columns - 1, 20, text);
  auto write = [&](lxw_row_t r, const TableRow& row) {
    for (lxw_col_t col = 0; col < row.size(); ++col)
      worksheet_write_string(sheet, r, col, CellText(row[col]).c_str(), text);
  };
  write(0, header);
  for (std::size_t i = 0; i < rows.size(); ++i) write(static_cast<lxw_row_t>(i + 1), rows[i]);
  // Closing is what writes the file, so a bad path shows only here. It also frees the book with
  // its sheet and format.
  return workbook_close(book) == LXW_NO_ERROR;
}

std::string TableCsvBytes(const TableRow& header, const std::vector<TableRow>& rows) {
  std::string out = "\xEF\xBB\xBF";
  AppendCsvLine(out, header);
  for (const TableRow& row : rows) AppendCsvLine(out, row);
  return out;
}

bool WriteTableFile(const std::filesystem::path& file, const TableRow& header,
                    const std::vector<TableRow>& rows, std::string* error) {
  std::string extension = file.extension().string();
  // tolower is undefined for negative values, hence the unsigned char.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".xlsx") {
    if (WriteTableWorkbook(file, header, rows)) return true;
    if (error) *error = "工作簿无法写入";
    return false;
  }
  return WriteFileAtomically(file, TableCsvBytes(header, rows), error);
}

}  // namespace plexomar
