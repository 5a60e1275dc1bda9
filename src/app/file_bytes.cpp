/*
 * Moves whole files between disk and memory in binary mode and reports I/O failures through the
 * return value.
 */
#include "app/file_bytes.h"

#include <cstdio>

namespace plexomar {

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  // fread returns 0 at the end and on error alike; only ferror, asked before fclose, tells them
  // apart.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return bytes;
}

bool WriteWholeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose writes out what is still buffered, so a full disk may show only here; placed left of
  // &&, it runs even after a short write.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace plexomar
