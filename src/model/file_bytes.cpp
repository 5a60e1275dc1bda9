#include "model/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "web/private_file.h"

namespace plexomar {

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
  // Not blocking: a named pipe in a file's place must not hang the reader.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  // Read into its whole size at once: a megabyte list read in pieces and
  // appended is copied twice over while its string grows.
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t have = 0;
  bool failed = false;
  for (;;) {
    if (have == bytes.size()) bytes.resize(have + 65536);  // it grew since
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (failed) return std::nullopt;
  bytes.resize(have);
  return bytes;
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
