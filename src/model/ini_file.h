#pragma once
// An INI file read and written the way the Windows profile routines do it:
// GBK text, sections in brackets, key=value lines, names compared without
// regard to ASCII case, surrounding blanks of a value dropped, and every value
// read into a 10,240-byte buffer, so at most 10,239 bytes of it come back.
// Each write rewrites the whole file, keeping every other line.

#include <filesystem>
#include <string>
#include <string_view>

namespace plexomar {

/// Longest value (in GBK bytes) that a read returns.
inline constexpr std::size_t kIniValueLimit = 10239;

/// The value of section/key as UTF-8 text; "" when the file, section or key is missing.
std::string ReadIniValue(const std::filesystem::path& file, std::string_view section,
                         std::string_view key);

/// Sets section/key to value (UTF-8 text, stored as GBK), adding the section or
/// the key when missing. Returns false when the file could not be written.
bool WriteIniValue(const std::filesystem::path& file, std::string_view section,
                   std::string_view key, std::string_view value);

/// The same two operations over file bytes already in memory (for tests and callers
/// that batch): the GBK value bytes, and the new file bytes.
std::string IniValueFromBytes(std::string_view bytes, std::string_view section,
                              std::string_view key);
std::string IniBytesWithValue(std::string_view bytes, std::string_view section,
                              std::string_view key, std::string_view gbkValue);

}  // namespace plexomar
