/*
 * Returns memory to the system after the engine has gone idle: it trims the heap, then walks the
 * process's own mappings and asks for the engine libraries' pages to be paged out. Either step is
 * compiled in only where the platform has it.
 */
#include "browser/engine_memory.h"

#include <sys/mman.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace plexomar::browser {

bool IsEngineLibrary(std::string_view path) {
  const auto slash = path.rfind('/');
  // With no slash the whole path is the file name, so a bare name is matched too.
  const std::string_view file = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  return file.starts_with("libQt6WebEngineCore.so") || file.starts_with("libLLVM") ||
         file.ends_with("_dri.so");
}

std::size_t HandBackEngineMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
  std::size_t asked = 0;
#ifdef MADV_PAGEOUT
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // "start-end perms offset device inode   path"
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, path;
    fields >> range >> perms >> offset >> device >> inode;
    // The rest of the line is the path, spaces included; an anonymous mapping leaves it empty and
    // is skipped.
    std::getline(fields >> std::ws, path);
    if (!IsEngineLibrary(path)) continue;
    // Both ends are hexadecimal: "7f1000-7f3000" adds 8192 bytes to the total.
    std::uintptr_t start = 0, end = 0;
    const char* text = range.data();
    const auto [dash, bad] = std::from_chars(text, text + range.size(), start, 16);
    if (bad != std::errc() || *dash != '-' ||
        std::from_chars(dash + 1, text + range.size(), end, 16).ec != std::errc() || end <= start)
      continue;
    // Reclaim, not discard: pages written to (relocations, data) are kept.
    if (madvise(reinterpret_cast<void*>(start), end - start, MADV_PAGEOUT) == 0)
      asked += end - start;
  }
#endif
  return asked;
}

}  // namespace plexomar::browser
