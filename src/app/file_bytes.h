#pragma once
// Whole-file reads for the shell's own files (settings, item lists).

#include <filesystem>
#include <optional>
#include <string>

namespace plexomar {

/// The file's bytes, or nothing when it is missing, a folder or unreadable.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);
/// Replaces the file's content; false when it could not be written completely.
bool WriteWholeFile(const std::filesystem::path& file, const std::string& bytes);

}  // namespace plexomar
