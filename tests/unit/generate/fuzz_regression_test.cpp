// Inputs that once broke something under the fuzzers, replayed on every test
// run. Record inputs are read exactly as the record fuzz target reads them.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/record_input.h"
#include "generate/package_check.h"
#include "generate/package_writer.h"
#include "support/test_support.h"

namespace plexomar {
namespace {

std::vector<std::filesystem::path> Inputs(const std::string& target) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry :
       std::filesystem::directory_iterator(test::TestDataDir() / "fuzz" / target))
    files.push_back(entry.path());
  return files;
}

TEST(FuzzRegression, RecordsFromHostileFieldsStayOneWellFormedRecord) {
  for (const auto& file : Inputs("records")) {
    const ItemRecord record = fuzz::RecordFromFuzzInput(test::ReadFileBytes(file));
    for (auto format : {PackageFormat::TaobaoCsv, PackageFormat::BusinessAssistant}) {
      const PackageReport report =
          CheckPackageBytes(PackageFileBytes(RecordLine(record, format), format), {});
      EXPECT_EQ(report.records, 1) << file.filename();
      for (const auto& issue : report.issues)
        EXPECT_FALSE(issue.structural)
            << file.filename() << " format " << static_cast<int>(format) << ": " << issue.message;
    }
  }
}

TEST(FuzzRegression, DamagedPackagesAreReportedNotFatal) {
  for (const auto& file : Inputs("package_check"))
    EXPECT_FALSE(CheckPackageBytes(test::ReadFileBytes(file), {}).Ok()) << file.filename();
}

}  // namespace
}  // namespace plexomar
