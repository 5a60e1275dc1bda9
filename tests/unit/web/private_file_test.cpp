// The program's own files are written without following links: one planted
// where the old fixed temporary name was, or at the file itself, reaches
// nothing.
#include "web/private_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/test_support.h"
#include "web/cookie_store.h"

namespace plexomar {
namespace {

namespace fs = std::filesystem;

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
