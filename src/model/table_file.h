#pragma once
// A table of texts as a file a spreadsheet program opens: an .xlsx workbook
// (every cell formatted as text, so ids like 00123 stay), or CSV in UTF-8
// with a byte-order mark (without it a spreadsheet program takes the bytes
// for the system's code page).

#include <filesystem>
#include <string>
#include <vector>

namespace plexomar {

using TableRow = std::vector<std::string>;

/// Writes header and rows as a workbook, replacing the file. False when it could not be written.
bool WriteTableWorkbook(const std::filesystem::path& file, const TableRow& header,
                        const std::vector<TableRow>& rows);

/// The CSV bytes of the table: byte-order mark, CRLF lines, every field quoted.
std::string TableCsvBytes(const TableRow& header, const std::vector<TableRow>& rows);

/// A workbook when the file name ends in ".xlsx" (any case), else CSV;
/// false with why in error when it could not be written.
bool WriteTableFile(const std::filesystem::path& file, const TableRow& header,
                    const std::vector<TableRow>& rows, std::string* error = nullptr);

}  // namespace plexomar
