#pragma once
// The list as a spreadsheet ("用表格程序打开宝贝列表"): a header row and the four
// list columns in list order, every cell formatted as text so ids like 00123 stay.

#include <filesystem>
#include <vector>

#include "model/item_row.h"

namespace plexomar {

/// ProgramFolder()/temp.xlsx.
std::filesystem::path SpreadsheetFilePath();

/// Writes the workbook, replacing the file. False when it could not be written.
bool WriteItemSpreadsheet(const std::filesystem::path& file, const std::vector<ItemRow>& rows);

}  // namespace plexomar
