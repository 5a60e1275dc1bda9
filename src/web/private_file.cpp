#include "web/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace plexomar {
namespace {

bool Fail(std::string* error, const std::string& what, int code) {
  if (error) *error = what + (code ? std::string(": ") + std::strerror(code) : std::string());
  return false;
}

}  // namespace

bool ReplaceFileWhole(const std::filesystem::path& file, std::string_view bytes, mode_t mode,
                      std::string* error) {
  // Beside the file, so the rename stays on one file system and is atomic.
  const std::string pattern =
      (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return Fail(error, "cannot create a temporary file beside " + file.string(), errno);
  const std::string temp(name.data());
  const auto abandon = [&](const std::string& what, int code) {
    ::close(fd);
    ::unlink(temp.c_str());
    return Fail(error, what, code);
  };
  ::fchmod(fd, mode);
  for (std::size_t written = 0; written < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return abandon("cannot write " + temp, n < 0 ? errno : ENOSPC);
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return abandon("cannot flush " + temp, errno);
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return Fail(error, "cannot close " + temp, code);
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return Fail(error, "cannot rename " + temp + " to " + file.string(), code);
  }
  // The rename itself lives in the folder: flushed, it survives a power cut.
  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool ReplaceOwnFile(const std::filesystem::path& target, std::string_view bytes, mode_t mode,
                    std::string* error) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return Fail(error, target.string() + " is a symbolic link; not written through it", 0);
  return ReplaceFileWhole(target, bytes, mode, error);
}

}  // namespace plexomar
