#pragma once
// An INI file read and written the way the Windows profile routines do it:
// GBK text, sections in brackets, key=value lines, names compared without
// regard to ASCII case, surrounding blanks of a value dropped (a value in
// double quotes keeps what is inside them, blanks included), and every value
// read into a 10,240-byte buffer, so at most 10,239 bytes of it come back.
// Each write rewrites the whole file, keeping every other line.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace plexomar {

/// Longest value (in GBK bytes) that a read returns.
inline constexpr std::size_t kIniValueLimit = 10239;

/// Every value of a file read once: section + '\n' + key (both ASCII
/// lower-cased) -> the GBK value bytes, as IniValueFromBytes finds each.
using IniValues = std::map<std::string, std::string>;
IniValues IniValuesFromBytes(std::string_view bytes);
/// One value of those as UTF-8 text; "" when missing.
std::string IniValue(const IniValues& values, std::string_view section, std::string_view key);
/// The file's values (at most kSettingsFileLimit bytes, a regular file);
/// problem names the file and says why one that exists was not read.
IniValues ReadIniFile(const std::filesystem::path& file, std::string& problem);

/// The value of section/key as UTF-8 text; "" when the file, section or key is missing.
std::string ReadIniValue(const std::filesystem::path& file, std::string_view section,
                         std::string_view key);

/// Sets section/key to value (UTF-8 text, stored as GBK), adding the section or
/// the key when missing. Returns false when the file could not be read (no
/// regular file, larger than kSettingsFileLimit) or written.
bool WriteIniValue(const std::filesystem::path& file, std::string_view section,
                   std::string_view key, std::string_view value);

/// The same two operations over file bytes already in memory (for tests and callers
/// that batch): the GBK value bytes, and the new file bytes.
std::string IniValueFromBytes(std::string_view bytes, std::string_view section,
                              std::string_view key);
std::string IniBytesWithValue(std::string_view bytes, std::string_view section,
                              std::string_view key, std::string_view gbkValue);

}  // namespace plexomar
