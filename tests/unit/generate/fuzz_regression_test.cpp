// Inputs that once broke something under the fuzzers, replayed on every test
// run. The fields of a record input are separated by \x01, as the record fuzz
// target splits them.
#include <gtest/gtest.h>

#include <filesystem>

#include "generate/package_check.h"
#include "generate/package_writer.h"
#include "support/test_support.h"
#include "web/encoding.h"

namespace plexomar {
namespace {

std::vector<std::filesystem::path> Inputs(const std::string& target) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(test::TestDataDir() / "fuzz" / target))
    files.push_back(entry.path());
  return files;
}

TEST(FuzzRegression, RecordsFromHostileFieldsStayOneWellFormedRecord) {
  for (const auto& file : Inputs("records")) {
    const std::string input = test::ReadFileBytes(file);
    ItemRecord record;
    std::string* fields[] = {&record.title, &record.cid, &record.location_state,
                             &record.location_city, &record.price, &record.num,
                             &record.description, &record.cateProps, &record.picture,
                             &record.skuProps, &record.foodparame, &record.num_id,
                             &record.productFeatureList, &record.skuArray, &record.priceRanges};
    std::size_t pos = 0;
    for (std::string* field : fields) {
      const std::size_t end = input.find('\x01', pos);
      // Fields come from page text, where zero bytes are already spaces.
      *field = PageText(input.substr(pos, end == std::string::npos ? std::string::npos : end - pos),
                        "text/plain; charset=utf-8");
      if (end == std::string::npos) break;
      pos = end + 1;
    }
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
