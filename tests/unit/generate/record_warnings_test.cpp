// The package check's warnings about records that went in but not whole.
#include "generate/record_warnings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "generate/item_record.h"
#include "generate/package_check.h"
#include "generate/package_text.h"
#include "generate/package_writer.h"
#include "support/test_support.h"
#include "web/encoding.h"

namespace plexomar {
namespace {

TEST(RecordWarnings, EmptyCidLostDimensionAllCustomPropertiesAndUnlistedSkuValues) {
  struct Case {
    const char* what;
    std::string cid, cateProps, skuProps;
    std::vector<std::string> starts;  // the warnings' first words, in order
  };
  const std::string whole = "9.50:5::20509:28315;1627207:28326;9.80:3::20509:28315;1627207:28320;";
  const Case cases[] = {
      {"a whole record",
       "50000671",
       ";20000:3245671;99912345:573570674;20509:28315;1627207:28326;1627207:28320;",
       whole,
       {}},
      {"no category", "", ";20509:28315;1627207:28326;1627207:28320;", whole, {"cid is empty"}},
      // A size axis kept as custom values whose pairs never reached cateProps.
      {"kept values unlisted",
       "50010850",
       ";1627207:99900001;99900002:573570674;",
       "9.5:1::20509:99900003;1627207:99900001;9.5:1::20509:99900004;1627207:99900001;",
       {"SKU values that cateProps does not list (a listing tool drops their SKUs): "
        "20509:99900003, 20509:99900004"}},
      {"value names that no property took are no pairs",
       "50000671",
       ";20000:3245671;",
       "9.5:1::红色;L;9.5:1::蓝色;L;",
       {}},
      // 3 colours × 2 sizes with the colours gone: M, M, M, L, L, L.
      {"colours dropped",
       "50000671",
       ";20000:3245671;20509:28315;20509:28317;",
       "9.5:1::20509:28315;9.5:1::20509:28315;9.5:1::20509:28315;9.5:1::20509:28317;",
       {"SKUs with equal values"}},
      {"every dimension dropped",
       "50000671",
       ";20000:3245671;",
       "9.80:3::;9.50:5::;",
       {"SKUs with equal values"}},
      {"one SKU only", "50000671", ";20000:3245671;20509:28315;", "9.80:3::20509:28315;", {}},
      {"no list",
       "50000671",
       ";99959664:573570674;99959383:573570674;",
       "",
       {"every property in cateProps has a custom id"}},
      {"all three",
       "",
       ";99959664:573570674;",
       "9.80:3::;9.50:5::;",
       {"cid is empty", "SKUs with equal values", "every property"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto warnings = CsvRecordWarnings(c.cid, c.cateProps, c.skuProps);
    ASSERT_EQ(warnings.size(), c.starts.size());
    for (std::size_t i = 0; i < warnings.size(); ++i)
      EXPECT_EQ(warnings[i].rfind(c.starts[i], 0), 0u) << warnings[i];
  }
}

// A Business Assistant SKU whose value the attribute list does not hold under
// its id is dropped by the listing tool as a CSV one is.
TEST(RecordWarnings, AssistantSkuValuesTheAttributeListDoesNotList) {
  const std::string features = R"({"3216":"红|蓝色","450":"L|M","4341":"1,,9.50"})";
  const struct {
    const char* what;
    std::string features, skus;
    std::vector<std::string> unlisted;
  } cases[] = {
      {"every value listed",
       features,
       R"([{"specAttributes":{"3216":"红","450":"L"},"price":"1"},{"specAttributes":{"3216":"蓝色"}}])",
       {}},
      {"an axis the list does not name, reported once",
       features,
       R"([{"specAttributes":{"1236":"粉加绿10MM"}},{"specAttributes":{"1236":"粉加绿10MM"}}])",
       {"1236:粉加绿10MM"}},
      {"a value the attribute does not hold, or holds only in part",
       features,
       R"([{"specAttributes":{"3216":"绿","450":"L"}},{"specAttributes":{"3216":"蓝"}}])",
       {"3216:绿", "3216:蓝"}},
      {"a value without an id", features, R"([{"specAttributes":{"":"红"}}])", {":红"}},
      {"no SKUs", features, "[}]", {}},
      {"an attribute list that is no JSON", "{", R"([{"specAttributes":{"1":"x"}}])", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UnlistedAssistantSkuValues(c.features, c.skus), c.unlisted) << c.what;

  // The check of a written package says which, and counts the record.
  ItemRecord r;
  r.title = "T";
  r.attributes = {{"3216", "红|蓝"}};
  r.skuArray = R"([{"specAttributes":{"3216":"红"}},{"specAttributes":{"1236":"粉"}}])";
  const PackageReport report =
      CheckPackageBytes(PackageFileBytes({r}, PackageFormat::BusinessAssistant), {});
  EXPECT_EQ(report.recordWarnings,
            (std::map<RecordWarning, int>{{RecordWarning::UnlistedSkuValue, 1}}));
  const auto warned = std::find_if(report.issues.begin(), report.issues.end(), [](const auto& i) {
    return i.message.find("productFeatureList does not list") != std::string::npos;
  });
  ASSERT_NE(warned, report.issues.end());
  EXPECT_EQ(warned->severity, PackageIssue::Severity::Warning);
  EXPECT_NE(warned->message.find(": 1236:粉"), std::string::npos) << warned->message;
}

// The completion window's count: the run's records by what they lost, taken
// from the records as they are appended; the package check of the written
// file finds the same.
TEST(RecordWarnings, TheRunCountsItsRecordsByWhatTheyLostAsTheCheckDoes) {
  ItemRecord whole, dropped, uncategorised, unlisted;
  whole.title = dropped.title = uncategorised.title = unlisted.title = "t";
  whole.cid = dropped.cid = unlisted.cid = "50000671";
  whole.cateProps = ";20509:28315;20509:28316;";
  whole.skuProps = "9.50:5::20509:28315;9.80:3::20509:28316;";
  dropped.cateProps = ";20509:28315;";
  dropped.skuProps = "9.50:5::20509:28315;9.80:3::20509:28315;";
  unlisted.cateProps = ";20509:28315;";
  unlisted.skuProps = whole.skuProps;
  PackageText package;
  for (const ItemRecord* r : {&whole, &dropped, &dropped, &uncategorised, &unlisted})
    package.AppendRecord(*r, RecordWarningsOf(*r, PackageFormat::TaobaoCsv));
  using Counts = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(RecordWarningTexts(package.Warnings()),
            (Counts{{RecordWarningText(RecordWarning::NoCategory), 1},
                    {RecordWarningText(RecordWarning::DroppedSalesDimension), 2},
                    {RecordWarningText(RecordWarning::UnlistedSkuValue), 1}}));
  EXPECT_EQ(CheckPackageBytes(PackageFileBytes(package.Records(), PackageFormat::TaobaoCsv), {})
                .recordWarnings,
            package.Warnings());
  // The other format's records are not judged.
  EXPECT_TRUE(RecordWarningsOf(uncategorised, PackageFormat::BusinessAssistant).empty());
}

}  // namespace
}  // namespace plexomar
