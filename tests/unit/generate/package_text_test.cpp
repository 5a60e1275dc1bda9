// A run's records wait on disk and come back as they went in, in their order.
#include "generate/package_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "generate/record_row.h"
#include "support/test_support.h"

namespace plexomar {
namespace {

namespace fs = std::filesystem;

ItemRecord Record(int i) {
  ItemRecord record;
  record.title = "标题 \"" + std::to_string(i) + "\"";
  // Rows of very different lengths, one with a line break, so that a
  // record read past its end or short of it shows.
  record.description = "<p>\n" + std::string(static_cast<std::size_t>(i) * 7000, 'x') + "</p>";
  record.num = std::to_string(i);
  return record;
}

std::vector<std::string> Rows(const std::vector<ItemRecord>& records) {
  std::vector<std::string> rows;
  for (const ItemRecord& record : records) rows.push_back(RecordRow(record));
  return rows;
}

TEST(PackageTextTest, RecordsKeptOnDiskComeBackWholeInOrderAndAfterTheLinkPass) {
  test::TempDir dir;
  PackageText package;
  ASSERT_TRUE(package.KeepOnDisk(dir.path()));
  std::vector<ItemRecord> sent;
  for (int i = 0; i < 4; ++i) {
    sent.push_back(Record(i));
    package.AppendRecord(sent.back(), {RecordWarning::NoCategory});
  }
  EXPECT_TRUE(package.Records().empty()) << "they wait on disk";
  EXPECT_EQ(package.Successes(), 4);
  EXPECT_EQ(package.Warnings().at(RecordWarning::NoCategory), 4);
  EXPECT_TRUE(fs::is_empty(dir.path())) << "the file has no name";

  ASSERT_TRUE(package.Load());
  EXPECT_EQ(Rows(package.Records()), Rows(sent));
  // The link pass edits them in memory and sends them back.
  package.Records()[2].description = "edited";
  sent[2].description = "edited";
  package.Unload();
  EXPECT_TRUE(package.Records().empty());
  ASSERT_TRUE(package.Load());
  EXPECT_EQ(Rows(package.Records()), Rows(sent));
}

TEST(PackageTextTest, WithoutAFolderForTheFileTheRecordsStayInMemory) {
  test::TempDir dir;
  PackageText package;
  EXPECT_FALSE(package.KeepOnDisk(dir.path() / "missing"));
  package.AppendRecord(Record(1));
  ASSERT_EQ(package.Records().size(), 1u);
  EXPECT_TRUE(package.Load());
  package.Unload();
  EXPECT_EQ(Rows(package.Records()), Rows({Record(1)}));
}

}  // namespace
}  // namespace plexomar
