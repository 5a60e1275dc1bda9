// Watching the source against a whole run of the same items: a generation
// run of the demo shop of the fake marketplace (item pages, categories,
// property lists, descriptions, every picture) remembers its items; then a
// check of the source reads all of them again through the same run
// controller, asking for the item page alone. The goal: the check takes at
// most half the run's wall time. Both at the same latency on every answer.
//
//   watch_bench [--items N] [--latency-ms L] [--page-kb K] [--description-images N]
//               [--main-images N] [--image-kb K] [--props-kb K] [--json FILE]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_run_host.h"
#include "fakesite/demo_shop.h"
#include "fakesite/fake_site.h"
#include "generate/generation_run.h"
#include "generate/source_store.h"
#include "generate/source_watch.h"
#include "model/install_settings.h"
#include "model/program_folder.h"

namespace {

using namespace plexomar;
namespace fs = std::filesystem;

struct Options {
  int items = 1000;
  int latencyMs = 20;
  int pageKb = 120;
  int descriptionImages = 20;
  int mainImages = 5;
  int imageKb = 8;
  int propsKb = 1024;
  std::string json;
};

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One run to its end; its wall time in seconds, its totals in totals.
double TimedRun(GenerationRun& run, BenchHost& host, RunTotals& totals) {
  const auto start = std::chrono::steady_clock::now();
  if (run.StartRun() != GenerationRun::StartResult::Started) return -1;
  totals = host.WaitForEnd();
  run.WaitForWorkers();
  return Since(start);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    int* number = key == "--items"                ? &options.items
                  : key == "--latency-ms"         ? &options.latencyMs
                  : key == "--page-kb"            ? &options.pageKb
                  : key == "--description-images" ? &options.descriptionImages
                  : key == "--main-images"        ? &options.mainImages
                  : key == "--image-kb"           ? &options.imageKb
                  : key == "--props-kb"           ? &options.propsKb
                                                  : nullptr;
    if (number)
      *number = std::atoi(value.c_str());
    else if (key == "--json")
      options.json = value;
    else
      return std::fprintf(stderr, "unknown option %s\n", key.c_str()), 2;
  }

  fakesite::DemoShopOptions shop;
  shop.items = options.items;
  shop.descriptionImages = options.descriptionImages;
  shop.mainImages = options.mainImages;
  shop.imageBytes = static_cast<std::size_t>(options.imageKb) * 1024;
  shop.itemPageBytes = static_cast<std::size_t>(options.pageKb) * 1024;
  shop.propertyListBytes = static_cast<std::size_t>(options.propsKb) * 1024;
  fakesite::FakeSite site;
  fakesite::AddDemoShop(site, shop);
  fakesite::Knobs knobs;
  knobs.latency = std::chrono::milliseconds(options.latencyMs);
  site.SetKnobs(knobs);
  if (!site.Start()) return std::fprintf(stderr, "cannot start the fake marketplace\n"), 1;

  const fs::path home =
      fs::temp_directory_path() / ("plexomar_watch_bench." + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home / "out");
  SetProgramFolder(home);
  const fs::path ini = OptionsFolder() / "install.ini";
  std::ofstream(ini, std::ios::binary) << fakesite::DemoInstallIni(site.BaseUrl());
  const InstallSettings install = LoadInstallSettings(ini);
  ApplyNetworkSettings(install);

  std::vector<ItemRow> rows;
  for (const std::string& id : fakesite::DemoOfferIds(shop))
    rows.push_back({"item " + id, "", "", id});
  AppSettings settings;
  settings.downloadDescriptionImages = true;

  RunTotals written, checked;
  const std::size_t runRequestsBefore = site.RequestCount();
  BenchHost runHost(rows, settings, (home / "out" / "bench.csv").string());
  double runSeconds = 0;
  {
    GenerationRun run(runHost, install);
    run.SetSourceStore(SourceStore::DefaultPath());
    runSeconds = TimedRun(run, runHost, written);
  }  // the run's recorder writes what is queued as it goes
  const std::size_t runRequests = site.RequestCount() - runRequestsBefore;

  const auto checkStart = std::chrono::steady_clock::now();
  std::vector<SourceSnapshot> remembered =
      SourceStore::Open(SourceStore::DefaultPath()).store->Load();
  std::vector<ItemRow> checkRows;
  for (const SourceSnapshot& s : remembered)
    checkRows.push_back({s.title, s.price, s.address, s.offerId});
  BenchHost checkHost(checkRows, settings, "");
  SourceReadings readings;
  GenerationRun check(checkHost, install, GenerationRun::ItemStart([&readings](ItemContext& ctx) {
                        return readings.ReadItem(ctx);
                      }));
  check.SetCheckOnly(true);
  TimedRun(check, checkHost, checked);
  const SourceComparison comparison =
      CompareReadings(remembered, readings.Take(), settings.rules, 50, 0);
  const double checkSeconds = Since(checkStart);
  const std::size_t checkRequests = site.RequestCount() - runRequestsBefore - runRequests;
  site.Stop();
  fs::remove_all(home);

  const double ratio = runSeconds > 0 ? checkSeconds / runSeconds : 0;
  std::printf(
      "%d items, latency %d ms: run %.2f s (%d written, %zu requests), check %.2f s "
      "(%zu remembered, %d read, %d changes, %zu requests); check / run %.3f (goal <= 0.5)\n",
      options.items, options.latencyMs, runSeconds, written.successes, runRequests, checkSeconds,
      remembered.size(), comparison.read, static_cast<int>(comparison.changes.size()),
      checkRequests, ratio);
  if (!options.json.empty()) {
    std::ofstream out(options.json);
    out << "{\n  \"items\": " << options.items << ",\n  \"latency_ms\": " << options.latencyMs
        << ",\n  \"run_seconds\": " << runSeconds << ",\n  \"run_written\": " << written.successes
        << ",\n  \"run_requests\": " << runRequests << ",\n  \"check_seconds\": " << checkSeconds
        << ",\n  \"remembered\": " << remembered.size()
        << ",\n  \"check_read\": " << comparison.read
        << ",\n  \"check_changes\": " << comparison.changes.size()
        << ",\n  \"check_requests\": " << checkRequests << ",\n  \"ratio\": " << ratio << "\n}\n";
  }
  return written.successes == options.items && comparison.read == options.items ? 0 : 1;
}
