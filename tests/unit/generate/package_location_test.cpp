// The name a run takes beside a package it must not write over.
#include "generate/package_location.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace plexomar {
namespace {

// The cases share one folder and run in table order, because what a case creates stays there. The
// shop_2.csv and shop_3 folder made by the second and third cases still block the fourth: it
// starts from shop_2.csv, passes over 3 and ends at shop_4.csv. Moving or removing a row can
// change the results expected after it.
TEST(NextFreePackagePath, TakesTheFirstNumberNeitherAFileNorAnImageFolderHolds) {
  test::TempDir dir;
  const std::string folder = dir.path().string() + "/";
  test::WriteFileBytes(dir.path() / "shop.csv", "x");
  struct Case {
    const char* what;
    const char* taken;  // made before the call ("" : nothing more)
    const char* given;
    const char* expected;
  };
  const Case cases[] = {
      {"beside the package", "", "shop.csv", "shop_2.csv"},
      {"a file in the way", "shop_2.csv", "shop.csv", "shop_3.csv"},
      {"an image folder in the way", "shop_3/", "shop.csv", "shop_4.csv"},
      {"a numbered package goes on counting", "", "shop_2.csv", "shop_4.csv"},
      {"only a trailing number counts", "", "shop_2x.csv", "shop_2x_2.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string taken = c.taken;
    // A trailing slash in the table asks for a folder. Its name has no .csv, yet shop_3 rules out
    // shop_3.csv.
    if (!taken.empty() && taken.back() == '/')
      std::filesystem::create_directories(dir.path() / taken);
    else if (!taken.empty())
      test::WriteFileBytes(dir.path() / taken, "x");
    EXPECT_EQ(NextFreePackagePath(folder + c.given), folder + c.expected);
  }
}

}  // namespace
}  // namespace plexomar
