#include "model/item_spreadsheet.h"

#include <xlsxwriter.h>

#include <string>

#include "model/program_folder.h"
#include "web/encoding.h"

namespace plexomar {
namespace {
// A cell holds at most this many characters; longer text is cut rather than lost with the row.
constexpr std::size_t kCellLimit = 32767;

std::string CellText(const std::string& text) {
  std::string valid = SanitizeUtf8(text);
  if (valid.size() <= kCellLimit) return valid;  // bytes >= characters
  std::size_t chars = 0, i = 0;
  while (i < valid.size() && chars < kCellLimit) {
    auto c = static_cast<unsigned char>(valid[i]);
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++chars;
  }
  return valid.substr(0, std::min(i, valid.size()));
}
}  // namespace

std::filesystem::path SpreadsheetFilePath() { return ProgramFolder() / "temp.xlsx"; }

bool WriteItemSpreadsheet(const std::filesystem::path& file, const std::vector<ItemRow>& rows) {
  lxw_workbook* book = workbook_new(file.string().c_str());
  if (!book) return false;
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  lxw_format* text = workbook_add_format(book);
  format_set_num_format(text, "@");
  for (lxw_col_t col = 0; col < 4; ++col) worksheet_set_column(sheet, col, col, 20, text);
  const char* headers[] = {"宝贝名称", "宝贝价格", "宝贝地址", "id"};
  for (lxw_col_t col = 0; col < 4; ++col) worksheet_write_string(sheet, 0, col, headers[col], text);
  lxw_row_t r = 1;
  for (const auto& row : rows) {
    const std::string* cells[] = {&row.name, &row.price, &row.address, &row.id};
    for (lxw_col_t col = 0; col < 4; ++col)
      worksheet_write_string(sheet, r, col, CellText(*cells[col]).c_str(), text);
    ++r;
  }
  return workbook_close(book) == LXW_NO_ERROR;
}

}  // namespace plexomar
