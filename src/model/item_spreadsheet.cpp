/*
 * Copies the item rows into a text table and has it written as a workbook, by default meant for
 * temp.xlsx in the program folder.
 */
#include "model/item_spreadsheet.h"

#include "model/program_folder.h"
#include "model/table_file.h"

namespace plexomar {

std::filesystem::path SpreadsheetFilePath() { return ProgramFolder() / "temp.xlsx"; }

bool WriteItemSpreadsheet(const std::filesystem::path& file, const std::vector<ItemRow>& rows) {
  std::vector<TableRow> table;
  table.reserve(rows.size());
  // The cell order must match the header names below.
  for (const auto& row : rows) table.push_back({row.name, row.price, row.address, row.id});
  return WriteTableWorkbook(file, {"宝贝名称", "宝贝价格", "宝贝地址", "id"}, table);
}

}  // namespace plexomar
