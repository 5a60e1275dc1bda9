// The program's own files are written without following links: one planted
// where the old fixed temporary name was, or at the file itself, reaches
// nothing.
#include "web/private_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

#include "support/test_support.h"
#include "web/cookie_store.h"

namespace plexomar {
namespace {

namespace fs = std::filesystem;

// A file read whole comes back byte for byte up to its limit, whatever the
// limit (the whole range included), and is refused one byte past it.
TEST(PrivateFile, ReadsRegularFilesWholeUpToTheirLimit) {
  test::TempDir dir;
  const auto file = dir.path() / "f.bin";
  const std::string bytes = std::string(70000, 'x') + std::string("\0end", 4);
  test::WriteFileBytes(file, bytes);
  for (const std::uintmax_t limit : {UINTMAX_MAX, std::uintmax_t{bytes.size()}}) {
    const FileRead read = ReadRegularFile(file, limit);
    ASSERT_TRUE(read.bytes) << limit;
    EXPECT_EQ(*read.bytes, bytes) << limit;
    EXPECT_EQ(read.problem, "");
  }
  const FileRead over = ReadRegularFile(file, bytes.size() - 1);
  EXPECT_FALSE(over.bytes);
  EXPECT_NE(over.problem.find(file.string()), std::string::npos);
  EXPECT_EQ(ReadRegularFile(dir.path() / "missing", 10).problem, "");
}

TEST(PrivateFile, NeverWritesThroughALink) {
  test::TempDir dir;
  const fs::path victim = dir.path() / "victim";
  test::WriteFileBytes(victim, "precious");
  const fs::path file = dir.path() / "cookies.txt";
  fs::create_symlink(victim, dir.path() / "cookies.txt.tmp");
  fs::create_symlink(victim, dir.path() / "cache.json.part0");

  ASSERT_TRUE(ReplaceOwnFile(file, "jar", 0600));
  EXPECT_EQ(test::ReadFileBytes(file), "jar");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The cookie store goes the same way.
  CookieStore& store = CookieStore::Instance();
  ASSERT_TRUE(store.Open(file));
  store.SetCookie("a.example", "k", "v");
  EXPECT_TRUE(store.Save());
  EXPECT_NE(test::ReadFileBytes(file).find("\tk\tv"), std::string::npos);

  const fs::path linked = dir.path() / "linked";
  fs::create_symlink(victim, linked);
  std::string error;
  EXPECT_FALSE(ReplaceOwnFile(linked, "overwrite", 0644, &error));
  EXPECT_NE(error.find("symbolic link"), std::string::npos);
  EXPECT_TRUE(fs::is_symlink(linked));
  EXPECT_EQ(test::ReadFileBytes(victim), "precious");
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".linked."), std::string::npos);
  store.Clear();
}

}  // namespace
}  // namespace plexomar
