#pragma once
// The one way the program reads a whole file and replaces one: settings, item
// lists, the category caches and cached pictures all go through here.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plexomar {

/// The file's bytes, or nothing when it is missing, no regular file (a FIFO
/// never blocks the read) or unreadable.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);
/// The same for a file of at most limit bytes; problem names the file and
/// says why one that exists was not read ("" when it was read or is missing).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, std::uintmax_t limit,
                                         std::string& problem);

/// The most a settings file (options.ini, install.ini, window.ini) may hold.
inline constexpr std::uintmax_t kSettingsFileLimit = std::uintmax_t{1} << 20;
/// Why a settings file would not be read (naming it), "" when it would be
/// or is missing: for readers that open it themselves.
std::string SettingsFileProblem(const std::filesystem::path& file);

/// Replaces the file's content all at once (ReplaceFileWhole, web/private_file.h),
/// keeping its permissions. On any failure the old file stays as it was,
/// false is returned and *error (when given) says why. A symbolic link is
/// followed: its target is replaced and the link stays (a user's list may
/// live elsewhere); the program's own files use ReplaceOwnFile instead.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         std::string* error = nullptr);

/// Removes the temporary files WriteFileAtomically left beside the file when
/// the program died between making one and renaming it; the number removed.
int RemoveLeftoverTemporaries(const std::filesystem::path& file);

}  // namespace plexomar
