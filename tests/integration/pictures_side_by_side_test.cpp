// Whole runs against the demo shop with the pictures slowed down: each worker
// has several pictures in flight while each of the marketplace's hosts still
// gets one request at a time per worker; the package and the image folder come out as
// a one-at-a-time run's; a picture used twice is fetched once; Stop ends the
// pictures in flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "model/install_settings.h"
#include "model/program_folder.h"
#include "fakesite/demo_shop.h"
#include "fakesite/fake_site.h"
#include "generate/generation_run.h"
#include "generate/package_check.h"
#include "support/recording_run_host.h"
#include "support/test_support.h"
#include "web/encoding.h"
#include "web/text_utils.h"

namespace plexomar {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 120s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
  return done();
}

class PicturesSideBySideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFolder(home_.path());
    shop_.items = 6;
    shop_.descriptionImages = 10;
    shop_.imageBytes = 2048;
    shop_.sharedPictures = true;
  }
  void TearDown() override {
    site_.Stop();
    SetProgramFolder({});
  }

  void StartSite(std::chrono::milliseconds pictureLatency, bool picturesHang = false) {
    fakesite::AddDemoShop(site_, shop_);
    fakesite::Knobs pictures;
    pictures.latency = pictureLatency;
    pictures.hang = picturesHang;
    site_.SetPrefixKnobs("/img/", pictures);
    fakesite::Knobs marketplace;
    marketplace.latency =
        20ms;  // long enough for requests of one worker to overlap, were they sent so
    site_.SetKnobs(marketplace);
    ASSERT_TRUE(site_.Start());
  }

  InstallSettings Install(int picturesInFlight) {
    const fs::path ini = home_.path() / ("install" + std::to_string(picturesInFlight) + ".ini");
    std::ofstream(ini, std::ios::binary)
        << fakesite::DemoInstallIni(site_.BaseUrl())
        << "[network]\r\npictures_in_flight=" << picturesInFlight << "\r\n";
    return LoadInstallSettings(ini);
  }

  // Runs the first `items` items of the shop into folder/pkg.csv; true when the run ended.
  bool Generate(int picturesInFlight, const fs::path& folder, int items) {
    fs::create_directories(folder);
    test::RecordingRunHost host;
    const auto ids = fakesite::DemoOfferIds(shop_);
    for (int i = 0; i < items; ++i) host.rows.push_back({"item " + ids[i], "", "", ids[i]});
    host.settings.downloadDescriptionImages = true;
    host.path = (folder / "pkg.csv").string();
    GenerationRun run(host, Install(picturesInFlight));
    if (run.StartRun() != GenerationRun::StartResult::Started) return false;
    const bool ended = WaitFor([&] { return host.Ended(); });
    run.WaitForWorkers();
    log_ = host.log;
    return ended && host.totals.successes == items;
  }

  std::size_t Requests(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& request : site_.Requests()) n += request.path == path;
    return n;
  }

  test::TempDir home_;
  test::TempDir out_;
  fakesite::DemoShopOptions shop_;
  fakesite::FakeSite site_;
  std::vector<std::string> log_;
};

// The package's records (sorted: workers finish in any order) and every file
// of its image folder, with the run's own parts taken out: the folder's path,
// and the main and SKU pictures' names, which hold the clock (each becomes
// the MD5 of its bytes).
std::vector<std::string> Normalised(const fs::path& folder) {
  const fs::path images = folder / "pkg";
  std::string text = GbkToUtf8(test::ReadFileBytes(folder / "pkg.csv"));
  text = ReplaceAll(text, images.string(), "IMAGES");
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(images)) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = test::ReadFileBytes(entry.path());
    std::string name = fs::relative(entry.path(), images).string();
    if (entry.path().parent_path() == images) {  // a main or SKU picture
      text = ReplaceAll(text, entry.path().stem().string(), "P" + Md5HexOfBytes(bytes));
      name = "P" + Md5HexOfBytes(bytes) + entry.path().extension().string();
    }
    files.push_back(name + " " + Md5HexOfBytes(bytes) + " " + std::to_string(bytes.size()));
  }
  std::vector<std::vector<std::string>> records;
  EXPECT_TRUE(test::ParseCsvRecords(text, records));
  std::vector<std::string> out;
  for (const auto& record : records) {
    std::string line;
    for (const auto& field : record) line += field + "\x1F";
    out.push_back(line);
  }
  std::sort(out.begin(), out.end());
  std::sort(files.begin(), files.end());
  out.push_back("--- files");
  out.insert(out.end(), files.begin(), files.end());
  return out;
}

// The most any one of the marketplace's own hosts answered at once (the demo
// shop gives each host folders of its own; pictures are under /img/).
int PeakPerMarketplaceHost(const fakesite::InFlightPeaks& peaks) {
  int most = 0;
  for (const auto& [folder, n] : peaks.byFolder)
    if (!folder.starts_with("/img/")) most = std::max(most, n);
  return most;
}

TEST_F(PicturesSideBySideTest, OneWorkerHasSeveralPicturesInFlightAndOneRequestPerHost) {
  StartSite(150ms);
  // The description's host answers slowly: its request is still under way
  // while the item's category is searched for.
  fakesite::Knobs description;
  description.latency = 300ms;
  site_.SetPrefixKnobs("/desc/", description);
  site_.CountInFlight("/img/");
  ASSERT_TRUE(Generate(8, out_.path() / "one", 1));
  const fakesite::InFlightPeaks peaks = site_.PeakInFlight();
  EXPECT_GE(peaks.matching, 3);
  EXPECT_LE(peaks.matching, 8);
  EXPECT_EQ(PeakPerMarketplaceHost(peaks), 1);
  EXPECT_EQ(peaks.others, 2) << "the description's text comes beside the category search";
  // The item's lines: each picture's line once, the steps' lines in their order.
  const auto count = [&](const std::string& part) {
    return std::count_if(log_.begin(), log_.end(), [&](const std::string& line) {
      return line.find(part) != std::string::npos;
    });
  };
  EXPECT_EQ(count("描述图片 9/9\r\n"), 1);  // the banner and eight image tags
  EXPECT_EQ(count("描述图片 2/2\r\n"), 1);  // two backgrounds
  EXPECT_EQ(count("成功获取 第：1/1  个宝贝   描述信息"), 1);
}

TEST_F(PicturesSideBySideTest, PackageAndImagesAsOneAtATimeAndSharedPicturesFetchedOnce) {
  StartSite(40ms);
  site_.CountInFlight("/img/");
  ASSERT_TRUE(Generate(8, out_.path() / "side", shop_.items));
  EXPECT_LE(PeakPerMarketplaceHost(site_.PeakInFlight()), kRunWorkers);
  const auto ids = fakesite::DemoOfferIds(shop_);
  // The banner of every description, and each first main image that is a
  // SKU picture too: one request each in the whole run.
  EXPECT_EQ(Requests("/img/ibank/2026/0_banner.jpg"), 1u);
  for (const auto& id : ids) EXPECT_EQ(Requests("/img/ibank/2026/" + id + "_main1.jpg"), 1u) << id;

  site_.ClearRequests();
  ASSERT_TRUE(Generate(1, out_.path() / "single", shop_.items));
  EXPECT_EQ(Requests("/img/ibank/2026/0_banner.jpg"), 1u);

  const auto side = Normalised(out_.path() / "side");
  const auto single = Normalised(out_.path() / "single");
  EXPECT_EQ(side, single);
  EXPECT_GT(side.size(), static_cast<std::size_t>(shop_.items) * 15);  // records, then many files
}

TEST_F(PicturesSideBySideTest, StopEndsThePicturesInFlight) {
  StartSite(0ms, /*picturesHang=*/true);
  site_.CountInFlight("/img/");
  test::RecordingRunHost host;
  const auto ids = fakesite::DemoOfferIds(shop_);
  host.rows.push_back({"item", "", "", ids[0]});
  host.settings.downloadDescriptionImages = true;
  host.path = (out_.path() / "stop.csv").string();
  GenerationRun run(host, Install(8));
  ASSERT_EQ(run.StartRun(), GenerationRun::StartResult::Started);
  ASSERT_TRUE(WaitFor([&] { return site_.PeakInFlight().matching >= 3; }, 30s));

  const auto stopped = std::chrono::steady_clock::now();
  run.StopRun();
  // The worker leaves once its requests are let go; the pictures never answer.
  EXPECT_TRUE(run.WaitForWorkers(10s));
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s);
  EXPECT_FALSE(host.Ended());
}

}  // namespace
}  // namespace plexomar
