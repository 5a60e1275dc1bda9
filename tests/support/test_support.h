#pragma once
// Small helpers shared by the tests: a temporary program folder and file I/O.

#include <filesystem>
#include <string>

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

}  // namespace plexomar::test
