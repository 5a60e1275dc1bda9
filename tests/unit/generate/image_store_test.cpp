#include "generate/image_store.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace plexomar {
namespace {

TEST(ImageStore, NamesNeverCollideWithinARun) {
  // Same title and id, far faster than the millisecond clock moves, from
  // several threads at once: every name is a distinct 32-character MD5 text.
  std::vector<std::vector<std::string>> perThread(4);
  std::vector<std::thread> threads;
  for (auto& names : perThread) {
    threads.emplace_back([&names] {
      for (int i = 0; i < 500; ++i) names.push_back(ImageStore::NewImageName("标题", "123"));
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& names : perThread) {
    for (const auto& name : names) {
      ASSERT_EQ(name.size(), 32u);
      ASSERT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
      all.insert(name);
    }
  }
  EXPECT_EQ(all.size(), 2000u);
}

TEST(ImageStore, PathsAndEntries) {
  const ImageStore taobao("/out/pkg", PackageFormat::TaobaoCsv);
  const ImageStore business("/out/pkg", PackageFormat::BusinessAssistant);
  EXPECT_EQ(taobao.MainImagePath("abc"), std::filesystem::path("/out/pkg/abc.tbi"));
  EXPECT_EQ(business.MainImagePath("abc"), std::filesystem::path("/out/pkg/abc.ali"));
  EXPECT_EQ(business.SalesImagePath("abc"), std::filesystem::path("/out/pkg/abc.tbi"));
  // Separators, points and the characters a file name cannot hold are dropped,
  // so a title never leads out of the image folder.
  EXPECT_EQ(taobao.DescriptionFolder("../a/b\\c.d%e f:g\th*i?j\"k>l<m|n 夏装"),
            std::filesystem::path("/out/pkg/abcdefghijklmn夏装"));
  // A long title is cut to what a file name holds, never inside a character
  // (一 is three bytes: 255 = 1 + 84 x 3 + 2, so the 85th one goes whole).
  std::string title = "a";
  for (int i = 0; i < 100; ++i) title += "一";
  const std::string folder = taobao.DescriptionFolder(title).filename().string();
  EXPECT_EQ(folder.size(), 253u);
  EXPECT_EQ(folder, title.substr(0, 253));
  EXPECT_EQ(ImageStore::MainPictureEntry("n1", 4), "n1:1:4:|;");
  EXPECT_EQ(ImageStore::SalesPictureEntry("n2", "红色"), "n2:2:0:红色|;");
  const std::string name =
      ImageStore::DescriptionImageFileName("https://img/x.jpg", "\xFF\xD8\xFF\xE0");
  EXPECT_EQ(name.size(), 20u);
  EXPECT_EQ(name.substr(16), ".jpg");
}

TEST(ImageStore, FolderNamesHoldWhatDiskAndPackageBothCarry) {
  // The CSV package is GBK: a character it lacks would be named by a
  // character reference there while the folder holds the character itself.
  struct Case {
    std::string title;
    PackageFormat format;
    std::string name;
  };
  const Case cases[] = {
      {"春装\xF0\x9F\x8C\xB8新款", PackageFormat::TaobaoCsv, "春装新款"},
      {"春装\xF0\x9F\x8C\xB8新款", PackageFormat::BusinessAssistant, "春装\xF0\x9F\x8C\xB8新款"},
      {"\xE2\x82\xAC价", PackageFormat::TaobaoCsv, "价"},  // GB18030 writes € where GBK has none
      {"\xF0\x9F\x98\x80", PackageFormat::TaobaoCsv, ""},  // nothing left: the image folder itself
      {std::string("a\0b\x01"
                   "c\x1F\x7F\nd",
                   10),
       PackageFormat::BusinessAssistant, "abcd"},
      {"x\xC3y\xFF", PackageFormat::BusinessAssistant, "xy"},  // bytes that are no text
  };
  for (const Case& c : cases)
    EXPECT_EQ(ImageStore::FolderNameFromTitle(c.title, c.format), c.name) << c.title;
}

TEST(ImageStore, WritesBytesAsTheyAre) {
  test::TempDir dir;
  const auto file = dir.path() / "x.tbi";
  const std::string bytes("\x89PNG\0\r\n", 7);
  ASSERT_TRUE(ImageStore::WriteImageFile(file, "old contents, longer"));
  ASSERT_TRUE(ImageStore::WriteImageFile(file, bytes));
  EXPECT_EQ(test::ReadFileBytes(file), bytes);
  ASSERT_TRUE(ImageStore::WriteImageFile(file, ""));
  EXPECT_EQ(test::ReadFileBytes(file), "");
  EXPECT_FALSE(ImageStore::WriteImageFile(dir.path() / "missing" / "y.tbi", "x"));
}

}  // namespace
}  // namespace plexomar
