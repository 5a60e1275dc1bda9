#pragma once
// Replacing a file whole: the bytes go to a new file of a random name beside
// the target, created exclusively (mkstemp: nothing already there, a planted
// symbolic link least of all, is opened), flushed, renamed over the target,
// and the rename flushed with its folder. Readers see the old file or the new
// one, never half of one, also after a power cut.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plexomar {

/// Replaces file with bytes as above, the new file with mode. False on any
/// failure, with *error (when given) saying why; the old file then stays as
/// it was and no temporary file is left.
bool ReplaceFileWhole(const std::filesystem::path& file, std::string_view bytes, mode_t mode,
                      std::string* error = nullptr);

/// The program's own files (the cookie jar, cached property lists):
/// ReplaceFileWhole, refused when target is a symbolic link: the program's own
/// files are never links, and writing through one would reach whatever it names.
bool ReplaceOwnFile(const std::filesystem::path& target, std::string_view bytes, mode_t mode,
                    std::string* error = nullptr);

/// A file read whole, or why it was not.
struct FileRead {
  std::optional<std::string> bytes;  // nothing: missing, refused or unreadable
  std::string problem;               // why an existing file was not read; names it
};
/// Reads file whole when it is a regular file of at most limit bytes. It is
/// opened without blocking and judged by fstat on what was opened, so a
/// FIFO in its place never hangs the reader and a device is never read
/// without end: those, a folder, and a larger file are refused. A missing
/// file gives neither bytes nor a problem.
FileRead ReadRegularFile(const std::filesystem::path& file, std::uintmax_t limit);

}  // namespace plexomar
