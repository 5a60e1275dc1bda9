#pragma once
// Small helpers shared by the tests: a temporary program folder and file I/O.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace plexomar::test {

/// A fresh folder under the system's temp directory, removed when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

/// Folder of the tests' own fixture files (tests/data).
std::filesystem::path TestDataDir();

/// A program started with its stdout and stderr in one file.
struct ChildProcess {
  pid_t pid = -1;
  std::filesystem::path out;
  /// Waits for it: its exit code, or 128 + the signal that ended it.
  int Wait();
};
/// Starts program with args; env holds "NAME=value" entries added to this
/// process's environment.
ChildProcess StartChild(const std::string& program, const std::vector<std::string>& args,
                        const std::filesystem::path& out, const std::vector<std::string>& env = {});

}  // namespace plexomar::test
