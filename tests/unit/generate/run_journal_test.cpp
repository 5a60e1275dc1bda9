// The run journal: what a continued run takes over, and what it refuses.
#include "generate/run_journal.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace plexomar {
namespace {

namespace fs = std::filesystem;

class RunJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    package_ = (dir_.path() / "pkg.csv").string();
    images_ = dir_.path() / "pkg";
    fs::create_directories(images_ / "描述");
    keys_ = RunJournal::ItemKeys({"11", "22", "11", "33"});
  }
  // A new journal holding items 11#0 (two pictures) and 22#0 (none), closed
  // without Remove as a stopped run leaves it.
  void WriteTwoItems() {
    test::WriteFileBytes(images_ / "a.tbi", "A");
    test::WriteFileBytes(images_ / "描述" / "b.jpg", "B");
    auto opened = RunJournal::Open(package_, images_, PackageFormat::TaobaoCsv, keys_, true);
    ASSERT_TRUE(opened.journal);
    EXPECT_TRUE(opened.finished.empty());
    ASSERT_TRUE(opened.journal->Record("11#0", "record 11\r\n",
                                       {images_ / "a.tbi", images_ / "描述" / "b.jpg"}));
    ASSERT_TRUE(opened.journal->Record("22#0", "record 22\r\n", {}));
  }
  std::map<std::string, std::string> Continue(const std::vector<std::string>& keys,
                                              std::vector<std::string>* notes = nullptr,
                                              PackageFormat format = PackageFormat::TaobaoCsv) {
    auto opened = RunJournal::Open(package_, images_, format, keys, false);
    EXPECT_TRUE(opened.journal);
    if (notes) *notes = opened.notes;
    return opened.finished;
  }

  test::TempDir dir_;
  std::string package_;
  fs::path images_;
  std::vector<std::string> keys_;
};

TEST_F(RunJournalTest, KeysTellRepeatedIdsApart) {
  EXPECT_EQ(keys_, (std::vector<std::string>{"11#0", "22#0", "11#1", "33#0"}));
}

TEST_F(RunJournalTest, ContinuesWithTheFinishedItemsUntilRemoved) {
  WriteTwoItems();
  EXPECT_EQ(RunJournal::UnfinishedPackages(dir_.path()), std::vector<std::string>{package_});
  std::vector<std::string> notes;
  const auto finished = Continue(keys_, &notes);
  EXPECT_EQ(finished, (std::map<std::string, std::string>{{"11#0", "record 11\r\n"},
                                                          {"22#0", "record 22\r\n"}}));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("2 个宝贝已完成"), std::string::npos);

  auto opened = RunJournal::Open(package_, images_, PackageFormat::TaobaoCsv, keys_, false);
  opened.journal->Remove();
  EXPECT_TRUE(RunJournal::UnfinishedPackages(dir_.path()).empty());
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    EXPECT_NE(entry.path().string().find("pkg"), std::string::npos) << entry.path();
}

// Never trusted blindly: another list, another format, a picture gone, a
// damaged file, or a fresh start each give back only what still holds.
TEST_F(RunJournalTest, TakesOnlyWhatStillHolds) {
  WriteTwoItems();
  std::vector<std::string> notes;
  EXPECT_EQ(Continue({"22#0", "44#0"}, &notes),
            (std::map<std::string, std::string>{{"22#0", "record 22\r\n"}}));
  EXPECT_NE(notes.at(0).find("不一致"), std::string::npos);

  WriteTwoItems();
  EXPECT_TRUE(Continue(keys_, &notes, PackageFormat::BusinessAssistant).empty());

  WriteTwoItems();
  fs::remove(images_ / "描述" / "b.jpg");
  EXPECT_EQ(Continue(keys_, &notes),
            (std::map<std::string, std::string>{{"22#0", "record 22\r\n"}}));
  EXPECT_NE(notes.at(0).find("1 个宝贝不完整"), std::string::npos);

  WriteTwoItems();
  EXPECT_TRUE(
      RunJournal::Open(package_, images_, PackageFormat::TaobaoCsv, keys_, true).finished.empty());
  EXPECT_TRUE(Continue(keys_).empty());

  test::WriteFileBytes(RunJournal::PathFor(package_), std::string(4096, '\x5a'));
  EXPECT_TRUE(Continue(keys_, &notes).empty());
  EXPECT_NE(notes.at(0).find("损坏"), std::string::npos);
  EXPECT_TRUE(fs::exists(RunJournal::PathFor(package_) + ".damaged"));
  // The new journal works.
  auto opened = RunJournal::Open(package_, images_, PackageFormat::TaobaoCsv, keys_, false);
  EXPECT_TRUE(opened.journal->Record("33#0", "record 33\r\n", {}));
}

}  // namespace
}  // namespace plexomar
