/*
 * Ties a non-blocking exclusive flock on the image folder to an object whose destructor closes the
 * descriptor and so releases the lock.
 */
#include "generate/package_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace plexomar {

PackageLock::Taken PackageLock::Take(const std::filesystem::path& imageFolder) {
  Taken taken;
  std::error_code ec;
  // The error code is not looked at: if the folder could not be made, open fails next and reports
  // why.
  std::filesystem::create_directories(imageFolder, ec);
  // Close-on-exec: a program the window starts must not keep the package held.
  const int fd = ::open(imageFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    taken.problem = imageFolder.string() + ": " + std::strerror(errno);
    return taken;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Kept before close, which may overwrite errno.
    const int saved = errno;
    ::close(fd);
    if (saved == EWOULDBLOCK) {
      taken.outcome = Outcome::Busy;
    } else {
      taken.problem = imageFolder.string() + ": " + std::strerror(saved);
    }
    return taken;
  }
  taken.outcome = Outcome::Held;
  taken.lock.reset(new PackageLock(fd));
  return taken;
}

PackageLock::~PackageLock() { ::close(fd_); }

}  // namespace plexomar
