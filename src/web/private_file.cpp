#include "web/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace plexomar {

bool ReplaceOwnFile(const std::filesystem::path& target, std::string_view bytes, mode_t mode,
                    std::string* error) {
  const auto fail = [&](const std::string& what, int code) {
    if (error) *error = what + (code ? std::string(": ") + std::strerror(code) : std::string());
    return false;
  };
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return fail(target.string() + " is a symbolic link; not written through it", 0);
  std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemp creates with O_EXCL: a name that exists, link or not, is never opened.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return fail("cannot create a file beside " + target.string(), errno);
  const std::string temp(name.data());
  ::fchmod(fd, mode);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const int writeError = errno;
  const bool ok = written == bytes.size() && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !ok) {
    ::unlink(temp.c_str());
    return fail("cannot write " + temp, ok ? errno : writeError);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return fail("cannot rename " + temp, code);
  }
  return true;
}

}  // namespace plexomar
