#include "browser/engine_memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/test_support.h"

namespace plexomar::browser {
namespace {

// The hand-back asks the kernel to reclaim the engine library's pages while
// the engine's threads still run: a page written to (relocations, data) must
// come back as written, never as the file's bytes (which discarding would
// give). A private mapping of a file named like the library stands in for it.
TEST(EngineMemory, HandingBackKeepsWrittenPages) {
  const plexomar::test::TempDir folder;
  const std::string file = (folder.path() / "libQt6WebEngineCore.so.6.4.2").string();
  const std::size_t size = 4 * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  plexomar::test::WriteFileBytes(file, std::string(size, 'f'));
  const int fd = open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
  close(fd);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* bytes = static_cast<char*>(mapped);
  std::memset(bytes, 'w', size / 2);

  EXPECT_GE(HandBackEngineMemory(), size);
  EXPECT_EQ(std::string(bytes, size / 2), std::string(size / 2, 'w'));
  EXPECT_EQ(std::string(bytes + size / 2, size / 2), std::string(size / 2, 'f'));
  munmap(mapped, size);
}

TEST(EngineMemory, OnlyTheEnginesLibraries) {
  const std::pair<const char*, bool> cases[] = {
      {"/usr/lib/x86_64-linux-gnu/libQt6WebEngineCore.so.6.4.2", true},
      {"/usr/lib/x86_64-linux-gnu/libQt6WebEngineCore.so.6.4.2 (deleted)", true},
      {"/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1", true},
      {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", true},
      // The window's own libraries and files stay.
      {"/usr/lib/x86_64-linux-gnu/libQt6Widgets.so.6.4.2", false},
      {"/usr/lib/x86_64-linux-gnu/libQt6WebEngineWidgets.so.6.4.2", false},
      {"/opt/plexomar/libQt6WebEngineCore.so.6/notes.txt", false},
      {"[heap]", false},
      {"", false},
  };
  for (const auto& [path, engine] : cases) EXPECT_EQ(IsEngineLibrary(path), engine) << path;
}

}  // namespace
}  // namespace plexomar::browser
