#include "model/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "web/private_file.h"

namespace plexomar {

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
  return ReadRegularFile(file, std::numeric_limits<std::uintmax_t>::max()).bytes;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, std::uintmax_t limit,
                                         std::string& problem) {
  FileRead read = ReadRegularFile(file, limit);
  problem = std::move(read.problem);
  return std::move(read.bytes);
}

std::string SettingsFileProblem(const std::filesystem::path& file) {
  std::string problem;
  ReadWholeFile(file, kSettingsFileLimit, problem);
  return problem;
}

namespace {

// The file a path names once its symbolic links are followed: a list kept
// elsewhere and linked to stays where it is and the link keeps pointing at it.
std::filesystem::path ResolvedTarget(const std::filesystem::path& file) {
  std::filesystem::path target = file;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(target, ec)) return target;
    const std::filesystem::path next = std::filesystem::read_symlink(target, ec);
    if (ec) return target;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target;
}

// Temporary names: "." + the file's name + "." + six random characters, as
// mkstemp makes them.
bool IsTemporaryOf(const std::string& candidate, const std::string& fileName) {
  const std::string prefix = "." + fileName + ".";
  if (candidate.size() != prefix.size() + 6 || candidate.compare(0, prefix.size(), prefix) != 0)
    return false;
  for (std::size_t i = prefix.size(); i < candidate.size(); ++i) {
    const char c = candidate[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& linkOrFile, std::string_view bytes,
                         std::string* error) {
  const std::filesystem::path file = ResolvedTarget(linkOrFile);
  // The new file keeps the old one's permissions; a new one gets the usual 0644.
  struct stat old {};
  const mode_t mode = ::stat(file.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  return ReplaceFileWhole(file, bytes, mode, error);
}

int RemoveLeftoverTemporaries(const std::filesystem::path& linkOrFile) {
  const std::filesystem::path file = ResolvedTarget(linkOrFile);
  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  const std::string name = file.filename().string();
  int removed = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code kind;
    if (!IsTemporaryOf(it->path().filename().string(), name) || !it->is_regular_file(kind) ||
        it->is_symlink(kind))
      continue;
    std::error_code gone;
    if (std::filesystem::remove(it->path(), gone)) ++removed;
  }
  return removed;
}

}  // namespace plexomar
