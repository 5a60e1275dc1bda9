#pragma once
// One run per package path. Two runs writing the same package would each
// empty their list of the rows they wrote while only the last package file
// survives, so a run holds an exclusive lock on its image folder for as long
// as it may write there. The lock is the kernel's (flock): a run that dies,
// however it dies, lets go of it.

#include <filesystem>
#include <memory>
#include <string>

namespace plexomar {

class PackageLock {
 public:
  enum class Outcome { Held, Busy, Failed };
  struct Taken {
    Outcome outcome = Outcome::Failed;
    std::unique_ptr<PackageLock> lock;  // set when Held
    std::string problem;                // why not, when Failed
  };
  /// Creates the image folder when needed and locks it without waiting.
  static Taken Take(const std::filesystem::path& imageFolder);

  ~PackageLock();
  PackageLock(const PackageLock&) = delete;
  PackageLock& operator=(const PackageLock&) = delete;

 private:
  explicit PackageLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace plexomar
