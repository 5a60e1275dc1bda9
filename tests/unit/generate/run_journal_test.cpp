// The run journal: what a continued run takes over, and what it refuses.
#include "generate/run_journal.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>

#include "generate/item_record.h"
#include "generate/record_row.h"
#include "support/test_support.h"

namespace plexomar {
namespace {

namespace fs = std::filesystem;

// A record's row, as a written item leaves it.
std::string Record(const std::string& title) {
  ItemRecord record;
  record.title = title;
  return RecordRow(record);
}

const RunJournal::RecordSettings kSettings = RunJournal::RecordSettingsOf(AppSettings{});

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
    auto opened = RunJournal::Open(package_, images_, PackageFormat::TaobaoCsv, keys_, kSettings,
                                   true);
    ASSERT_TRUE(opened.journal);
    EXPECT_TRUE(opened.finished.empty());
    opened.journal->Record("11#0", Record("record 11"),
                           {images_ / "a.tbi", images_ / "描述" / "b.jpg"});
    opened.journal->Record("22#0", Record("record 22"), {});
    ASSERT_TRUE(opened.journal->Flush());
  }
  std::map<std::string, std::string> Continue(const std::vector<std::string>& keys,
                                              std::vector<std::string>* notes = nullptr,
                                              PackageFormat format = PackageFormat::TaobaoCsv,
                                              const RunJournal::RecordSettings& settings = kSettings,
                                              RunJournal::OtherSettings other =
                                                  RunJournal::OtherSettings::StartOver) {
    auto opened = RunJournal::Open(package_, images_, format, keys, settings, false, other);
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
  EXPECT_EQ(finished, (std::map<std::string, std::string>{{"11#0", Record("record 11")},
                                                          {"22#0", Record("record 22")}}));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("2 个宝贝已完成"), std::string::npos);

  auto opened = RunJournal::Open(package_, images_, PackageFormat::TaobaoCsv, keys_, kSettings, false);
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
            (std::map<std::string, std::string>{{"22#0", Record("record 22")}}));
  EXPECT_NE(notes.at(0).find("不一致"), std::string::npos);

  WriteTwoItems();
  EXPECT_TRUE(Continue(keys_, &notes, PackageFormat::BusinessAssistant).empty());

  WriteTwoItems();
  fs::remove(images_ / "描述" / "b.jpg");
  EXPECT_EQ(Continue(keys_, &notes),
            (std::map<std::string, std::string>{{"22#0", Record("record 22")}}));
  EXPECT_NE(notes.at(0).find("1 个宝贝不完整"), std::string::npos);

  WriteTwoItems();
  EXPECT_TRUE(
      RunJournal::Open(package_, images_, PackageFormat::TaobaoCsv, keys_, kSettings, true)
          .finished.empty());
  EXPECT_TRUE(Continue(keys_).empty());

  test::WriteFileBytes(RunJournal::PathFor(package_), std::string(4096, '\x5a'));
  EXPECT_TRUE(Continue(keys_, &notes).empty());
  EXPECT_NE(notes.at(0).find("损坏"), std::string::npos);
  EXPECT_TRUE(fs::exists(RunJournal::PathFor(package_) + ".damaged"));
  // The new journal works.
  auto opened = RunJournal::Open(package_, images_, PackageFormat::TaobaoCsv, keys_, kSettings, false);
  opened.journal->Record("33#0", Record("record 33"), {});
  EXPECT_TRUE(opened.journal->Flush());
}

// A picture is taken over only as it was written: one emptied, replaced by
// other bytes (an error page) or by a link since the stop, or lying below a
// folder replaced by a link, makes its item be fetched again.
TEST_F(RunJournalTest, TakesPicturesOnlyAsTheyWereWritten) {
  const fs::path elsewhere = dir_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  test::WriteFileBytes(elsewhere / "b.jpg", "B");
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"emptied", [&] { test::WriteFileBytes(images_ / "描述" / "b.jpg", ""); }},
      {"other bytes", [&] { test::WriteFileBytes(images_ / "a.tbi", "<html>"); }},
      {"a link to the same bytes",
       [&] {
         fs::remove(images_ / "描述" / "b.jpg");
         fs::create_symlink(elsewhere / "b.jpg", images_ / "描述" / "b.jpg");
       }},
      {"its folder a link",
       [&] {
         fs::remove_all(images_ / "描述");
         fs::create_directory_symlink(elsewhere, images_ / "描述");
       }},
  };
  for (const auto& [what, tamper] : cases) {
    SCOPED_TRACE(what);
    fs::remove_all(images_);
    fs::create_directories(images_ / "描述");
    WriteTwoItems();
    tamper();
    EXPECT_EQ(Continue(keys_), (std::map<std::string, std::string>{{"22#0", Record("record 22")}}));
  }
}

// Rows are written by the journal's own thread, several items at a time: an
// item whose picture went before its row was written is left out (it is
// fetched again), the others are kept, and Flush tells of it.
TEST_F(RunJournalTest, VouchesOnlyForItemsWhosePicturesAreOnDisk) {
  test::WriteFileBytes(images_ / "a.tbi", "A");
  {
    auto opened = RunJournal::Open(package_, images_, PackageFormat::TaobaoCsv, keys_, kSettings,
                                   true);
    opened.journal->Record("11#0", Record("record 11"), {images_ / "gone.tbi"});
    opened.journal->Record("22#0", Record("record 22"), {images_ / "a.tbi"});
    EXPECT_FALSE(opened.journal->Flush());
  }
  EXPECT_EQ(Continue(keys_), (std::map<std::string, std::string>{{"22#0", Record("record 22")}}));
}

// What is not this program's journal of these settings is never read into a
// run: a foreign database stays as it was, a link is not followed, a journal
// of other settings and a damaged one are set aside whole (-wal included).
TEST_F(RunJournalTest, NeverAdoptsWhatIsNotItsOwn) {
  const std::string path = RunJournal::PathFor(package_);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(x TEXT); INSERT INTO notes VALUES('mine');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const std::string foreign = test::ReadFileBytes(path);
  std::vector<std::string> notes;
  auto opened = RunJournal::Open(package_, images_, PackageFormat::TaobaoCsv, keys_, kSettings,
                                 false);
  EXPECT_FALSE(opened.journal);
  EXPECT_NE(opened.notes.at(0).find("不是本程序的记录"), std::string::npos);
  EXPECT_EQ(test::ReadFileBytes(path), foreign);
  fs::remove(path);

  const fs::path target = dir_.path() / "elsewhere.db";
  fs::create_symlink(target, path);
  opened = RunJournal::Open(package_, images_, PackageFormat::TaobaoCsv, keys_, kSettings, false);
  EXPECT_FALSE(opened.journal);
  EXPECT_NE(opened.notes.at(0).find("符号链接"), std::string::npos);
  EXPECT_FALSE(fs::exists(target));
  fs::remove(path);

  WriteTwoItems();
  AppSettings other;
  other.downloadDescriptionImages = true;
  EXPECT_TRUE(Continue(keys_, &notes, PackageFormat::TaobaoCsv,
                       RunJournal::RecordSettingsOf(other))
                  .empty());
  EXPECT_NE(notes.at(0).find("不同的设置"), std::string::npos);
  EXPECT_TRUE(fs::exists(path + ".other-settings"));

  // A damaged journal is set aside with its WAL, which may hold committed
  // pages that a repair could still read.
  test::WriteFileBytes(path, std::string(4096, '\x5a'));
  test::WriteFileBytes(path + "-wal", std::string(5000, '\x37'));
  EXPECT_TRUE(Continue(keys_, &notes).empty());
  EXPECT_TRUE(fs::exists(path + ".damaged"));
  EXPECT_TRUE(fs::exists(path + ".damaged-wal"));
}

// A journal of other record settings can be finished under those settings:
// the run is told which, every setting comes back as it was (the rules too),
// and the journal goes on vouching for them.
TEST_F(RunJournalTest, ContinuesUnderTheSettingsItWasWrittenWith) {
  AppSettings then;
  then.downloadDescriptionImages = true;
  then.attributeMapping = "颜色==颜色分类\r\n";
  then.rules.titlePrefix = "新款";
  {
    auto opened = RunJournal::Open(package_, images_, PackageFormat::TaobaoCsv, keys_,
                                   RunJournal::RecordSettingsOf(then), true);
    opened.journal->Record("22#0", Record("record 22"), {});
  }
  ASSERT_EQ(RunJournal::StoredSettings(package_), RunJournal::RecordSettingsOf(then));
  EXPECT_EQ(RunJournal::DifferingSettings(*RunJournal::StoredSettings(package_), kSettings),
            (std::vector<std::string>{"属性名匹配", "下载描述图片", "规则"}));

  std::vector<std::string> notes;
  auto opened = RunJournal::Open(package_, images_, PackageFormat::TaobaoCsv, keys_, kSettings,
                                 false, RunJournal::OtherSettings::KeepOld);
  ASSERT_TRUE(opened.keptSettings);
  EXPECT_EQ(opened.finished.size(), 1u);
  const AppSettings kept = RunJournal::WithRecordSettings(AppSettings{}, *opened.keptSettings);
  EXPECT_TRUE(kept.downloadDescriptionImages);
  EXPECT_EQ(kept.attributeMapping, then.attributeMapping);
  EXPECT_EQ(kept.rules.titlePrefix, "新款");
  EXPECT_NE(opened.notes.at(0).find("照当时的设置"), std::string::npos);
  opened.journal.reset();
  EXPECT_EQ(RunJournal::StoredSettings(package_), RunJournal::RecordSettingsOf(then));

  // Starting over under today's settings sets it aside instead.
  EXPECT_TRUE(Continue(keys_, &notes).empty());
  EXPECT_TRUE(fs::exists(package_ + ".journal.other-settings"));
  EXPECT_EQ(RunJournal::StoredSettings(package_), kSettings);
}

// A row whose checksum holds but that is not a record of this version
// (forged, written by a faulty program or by an older one) is fetched again
// rather than spliced into the package.
TEST_F(RunJournalTest, RowsAreCheckedAsRecords) {
  const std::string rows[] = {Record("a") + Record("b"), "\"short\",\"row\"\r\n",
                              "{\"version\":0,\"title\":\"older\"}",
                              "{\"version\":1,\"title\":7}"};
  for (const std::string& row : rows) {
    SCOPED_TRACE(row);
    WriteTwoItems();
    {
      auto opened = RunJournal::Open(package_, images_, PackageFormat::TaobaoCsv, keys_,
                                     kSettings, false);
      opened.journal->Record("33#0", row, {});
    }
    const auto finished = Continue(keys_);
    EXPECT_EQ(finished.size(), 2u);
    EXPECT_FALSE(finished.count("33#0"));
  }
}

// Rows hold records of either package form.
TEST_F(RunJournalTest, BusinessAssistantRecordsAreKept) {
  const std::string record = Record("商机");
  {
    auto opened = RunJournal::Open(package_, images_, PackageFormat::BusinessAssistant, keys_,
                                   kSettings, true);
    opened.journal->Record("33#0", record, {});
  }
  EXPECT_EQ(Continue(keys_, nullptr, PackageFormat::BusinessAssistant),
            (std::map<std::string, std::string>{{"33#0", record}}));
}

}  // namespace
}  // namespace plexomar
