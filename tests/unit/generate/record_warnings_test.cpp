// The package check's warnings about records that went in but not whole.
#include "generate/record_warnings.h"

#include <gtest/gtest.h>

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
