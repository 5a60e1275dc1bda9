#pragma once
// The one way the program reads a whole file and replaces one: settings, item
// lists, the category caches and cached pictures all go through here.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plexomar {

/// The file's bytes, or nothing when it is missing, a folder or unreadable.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

/// Replaces the file's content all at once: the bytes go to a temporary file
/// beside it, are flushed to the disk, and the temporary file is renamed over
/// the old one. On any failure the old file stays as it was, the temporary
/// file is removed, false is returned and *error (when given) says why.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         std::string* error = nullptr);

}  // namespace plexomar
