#include "web/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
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

FileRead ReadRegularFile(const std::filesystem::path& file, std::uintmax_t limit) {
  FileRead read;
  const std::string name = file.string();
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR)
      read.problem = "无法打开 " + name + "：" + std::strerror(errno);
    return read;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    read.problem = name + " 不是普通文件（管道、设备或文件夹），未读取";
    return read;
  }
  const auto tooLarge = [&] {
    read.problem = name + " 大于 " + std::to_string(limit) + " 字节，未读取";
  };
  if (static_cast<std::uintmax_t>(info.st_size) > limit) {
    ::close(fd);
    tooLarge();
    return read;
  }
  // Read into its whole size at once: a megabyte list read in pieces and
  // appended is copied twice over while its string grows. A file that grows
  // meanwhile is read on only up to its limit.
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t have = 0;
  bool failed = false;
  for (;;) {
    if (have == bytes.size()) {
      if (have > limit) break;
      // One byte past the limit tells a file that grew over it; no limit
      // at all has no byte past it.
      const std::uintmax_t past =
          limit == std::numeric_limits<std::uintmax_t>::max() ? limit : limit + 1;
      bytes.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(have + 65536, past)));
    }
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (failed) {
    read.problem = "无法读取 " + name;
    return read;
  }
  if (have > limit) {
    tooLarge();
    return read;
  }
  bytes.resize(have);
  read.bytes = std::move(bytes);
  return read;
}

}  // namespace plexomar
