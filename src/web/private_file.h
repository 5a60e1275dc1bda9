#pragma once
// Files the program makes for itself (the cookie jar, cached property lists):
// written to a new file of a random name beside the target, created
// exclusively so that nothing already there, a planted symbolic link least of
// all, is opened, then renamed over the target.

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace plexomar {

/// Replaces target with bytes as above (mode for the new file). Refused when
/// target is a symbolic link: the program's own files are never links, and
/// writing through one would reach whatever it names. False on any failure,
/// with *error (when given) saying why; the old file then stays as it was.
bool ReplaceOwnFile(const std::filesystem::path& target, std::string_view bytes, mode_t mode,
                    std::string* error = nullptr);

}  // namespace plexomar
