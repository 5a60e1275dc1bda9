// Pictures as a listing tool takes them, end to end through plexomar-cli: a
// picture host that answers WebP, BMP, PNG with transparency, JPEG and GIF
// under ".jpg" addresses and names its main images as thumbnails. Every
// stored picture is JPEG, PNG or GIF, the main pictures come in full size,
// and those that came as JPEG, PNG or GIF are stored byte for byte; with
// square main pictures of at least 800 px asked for, every main picture is
// one, and the package check finds nothing wrong either way.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <regex>
#include <set>

#include "fakesite/demo_shop.h"
#include "fakesite/fake_site.h"
#include "generate/image_type.h"
#include "generate/listing_picture.h"
#include "support/test_support.h"
#include "web/encoding.h"

namespace plexomar {
namespace {

namespace fs = std::filesystem;

constexpr int kItems = 4;

class ListingPicturesCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.items = kItems;
    options_.mixedPictures = true;
    fakesite::AddDemoShop(site_, options_);
    ASSERT_TRUE(site_.Start());
    fs::create_directories(home_.path() / "options");
    test::WriteFileBytes(home_.path() / "options" / "install.ini",
                         fakesite::DemoInstallIni(site_.BaseUrl()));
  }
  void TearDown() override { site_.Stop(); }

  void WriteOptions(const std::string& pictures) {
    test::WriteFileBytes(home_.path() / "options" / "options.ini",
                         Utf8ToGbk("[DL_PIC]\r\ndownload=真\r\n[PICTURES]\r\n" + pictures));
  }

  // Generates the demo items into package and checks it: no errors.
  std::string Generate(const fs::path& package) {
    std::string rows;
    for (const std::string& id : fakesite::DemoOfferIds(options_))
      rows += "x||" + id + "||||" + site_.BaseUrl() + "/offer/" + id + ".html\r\n";
    const fs::path list = home_.path() / "items.txt";
    test::WriteFileBytes(list, rows);
    const fs::path log = home_.path() / "run.log";
    EXPECT_EQ(test::StartChild(PLEXOMAR_CLI_PATH,
                               {"generate", "--home", home_.str(), "--list", list.string(), "--out",
                                package.string()},
                               log)
                  .Wait(),
              0)
        << test::ReadFileBytes(log);
    const fs::path checkLog = home_.path() / "check.log";
    EXPECT_EQ(test::StartChild(PLEXOMAR_CLI_PATH, {"check", package.string()}, checkLog).Wait(), 0);
    const std::string checked = test::ReadFileBytes(checkLog);
    EXPECT_NE(checked.find(std::to_string(kItems) + " records, 0 errors"), std::string::npos)
        << checked;
    return checked;
  }

  // Every picture file below the package's image folder.
  static std::vector<fs::path> StoredPictures(const fs::path& package) {
    std::vector<fs::path> files;
    for (const auto& entry :
         fs::recursive_directory_iterator(package.parent_path() / package.stem()))
      if (entry.is_regular_file()) files.push_back(entry.path());
    return files;
  }

  // The main pictures the package's records name.
  static std::vector<fs::path> MainPictures(const fs::path& package) {
    const std::string text = GbkToUtf8(test::ReadFileBytes(package));
    static const std::regex entry("([0-9a-f]{32}):1:\\d+:\\|;");
    std::vector<fs::path> files;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry);
         it != std::sregex_iterator(); ++it)
      files.push_back(package.parent_path() / package.stem() / ((*it)[1].str() + ".tbi"));
    return files;
  }

  fakesite::DemoShopOptions options_;
  fakesite::FakeSite site_;
  test::TempDir home_;
};

TEST_F(ListingPicturesCliTest, EveryPictureIsOneTheListingToolTakes) {
  WriteOptions("");
  const fs::path package = home_.path() / "out" / "pkg.csv";
  Generate(package);

  std::set<std::string> kinds;
  std::set<std::string> stored;
  const std::vector<fs::path> files = StoredPictures(package);
  ASSERT_GT(files.size(), static_cast<std::size_t>(kItems * options_.mainImages));
  for (const fs::path& file : files) {
    const std::string bytes = test::ReadFileBytes(file);
    const std::string_view format = PictureFormat(bytes);
    EXPECT_TRUE(format == "jpeg" || format == "png" || format == "gif") << file << " " << format;
    stored.insert(bytes);
  }
  // Each main picture came in full size; those the host served as JPEG, PNG
  // or GIF are stored as they came.
  httplib::Client host("127.0.0.1", site_.port());
  const std::vector<fs::path> mains = MainPictures(package);
  ASSERT_EQ(mains.size(), static_cast<std::size_t>(kItems * options_.mainImages));
  for (const fs::path& file : mains) {
    const PictureSize size = ReadPictureSize(test::ReadFileBytes(file));
    EXPECT_EQ(std::max(size.width, size.height), 640) << file;
  }
  for (const std::string& id : fakesite::DemoOfferIds(options_)) {
    for (int i = 1; i <= options_.mainImages; ++i) {
      const auto served = host.Get("/img/ibank/2026/" + id + "_main" + std::to_string(i) + ".jpg");
      ASSERT_TRUE(served);
      const std::string_view format = PictureFormat(served->body);
      kinds.insert(std::string(format));
      if (format == "jpeg" || format == "png" || format == "gif") {
        EXPECT_TRUE(stored.count(served->body)) << id << " main" << i << " " << format;
      }
    }
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"bmp", "gif", "jpeg", "png", "webp"}));
}

TEST_F(ListingPicturesCliTest, SquareMainPicturesOfTheSizeAskedFor) {
  WriteOptions("square=1\r\nmin_side=800\r\n");
  const fs::path package = home_.path() / "out" / "square.csv";
  const std::string checked = Generate(package);
  EXPECT_EQ(checked.find("not square"), std::string::npos) << checked;
  EXPECT_EQ(checked.find("under 700 px"), std::string::npos) << checked;
  const std::vector<fs::path> mains = MainPictures(package);
  ASSERT_EQ(mains.size(), static_cast<std::size_t>(kItems * options_.mainImages));
  for (const fs::path& file : mains) {
    const std::string bytes = test::ReadFileBytes(file);
    const PictureSize size = ReadPictureSize(bytes);
    ASSERT_TRUE(size.known) << file;
    EXPECT_EQ(size.width, size.height) << file;
    EXPECT_GE(size.width, 800) << file;
  }
}

}  // namespace
}  // namespace plexomar
