/*
 * Deletes or renames a database together with its -wal and -shm companions, and tells symbolic
 * links from other files.
 */
#include "generate/sqlite_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace plexomar {
namespace {

std::filesystem::path FromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

void RemoveSqliteFiles(const std::string& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm"})
    std::filesystem::remove(FromUtf8(path + suffix), ec);
}

std::string SetSqliteFilesAside(const std::string& path, const std::string& why) {
  const std::string aside = path + "." + why;
  // Leftovers of an earlier move go first: an old -wal under the new name would otherwise be
  // paired with the wrong database.
  RemoveSqliteFiles(aside);
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm"})
    std::filesystem::rename(FromUtf8(path + suffix), FromUtf8(aside + suffix), ec);
  return aside;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it; a missing path gives false.
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace plexomar
