// A whole generation run through the core against the demo shop of the fake
// marketplace, with a latency on every answer (fixed, or spread with a few
// answers stalling, as real hosts answer): item pages with price
// ranges, SKU maps and SKU pictures, main images, descriptions with images,
// the category search and property matching against the property list
// service (format 5), the publish page and its attribute levels (format 4).
// Reports the wall time against the network bound (requests x latency / 5
// workers), CPU time per item and peak memory against the package's size,
// and the requests to the marketplace and to the picture host apart, each
// with the most that were in flight at once, and the most each of the
// marketplace's hosts was answering at once (the demo shop gives each host
// folders of its own: "/offer" is the item pages', "/desc" the descriptions').
//
// The fake marketplace runs in a child process forked before any thread
// starts, so the CPU time and the peak memory measured here are the
// program's own, not the server's. The child reports what it served when the
// parent closes its pipe.
//
//   generation_bench [--items N] [--latency-ms L] [--format 4|5] [--page-kb K]
//                    [--description-images N] [--main-images N] [--image-kb K]
//                    [--props-kb K] [--jitter-ms J] [--stalls-per-thousand S]
//                    [--stall-ms T] [--pictures-in-flight P] [--mixed-pictures]
//                    [--convert 0|1] [--square-min-side S] [--json FILE] [--keep]
// --jitter-ms spreads each latency by up to J either way; S answers in a
// thousand wait T more. --pictures-in-flight sets install.ini's
// [network] pictures_in_flight (default: the program's own).
// --mixed-pictures has the shop serve WebP, BMP, PNG with transparency, JPEG
// and GIF pictures under ".jpg" addresses, the main images named as
// thumbnails; --convert 0 turns the conversion to JPEG off (default on),
// --square-min-side S squares the main pictures and scales them up to S.
// --keep leaves the program folder with the package and its images behind.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "bench_run_host.h"
#include "fakesite/demo_shop.h"
#include "fakesite/fake_site.h"
#include "generate/generation_run.h"
#include "generate/package_check.h"
#include "model/install_settings.h"
#include "model/program_folder.h"

namespace {

using namespace plexomar;
namespace fs = std::filesystem;

struct Options {
  int items = 1000;
  int latencyMs = 20;
  int format = 5;
  int pageKb = 120;
  int descriptionImages = 20;
  int mainImages = 5;
  int imageKb = 8;
  int propsKb = 1024;  // the size of a large category's property list
  int jitterMs = 0;
  int stallsPerThousand = 0;
  int stallMs = 0;
  int picturesInFlight = 0;  // 0: install.ini's default
  bool mixedPictures = false;
  bool convert = true;
  int squareMinSide = -1;  // -1: main pictures as they come
  std::string json;
  bool keep = false;
};

fakesite::DemoShopOptions ShopOptions(const Options& options) {
  fakesite::DemoShopOptions shop;
  shop.items = options.items;
  shop.descriptionImages = options.descriptionImages;
  shop.mainImages = options.mainImages;
  shop.imageBytes = static_cast<std::size_t>(options.imageKb) * 1024;
  shop.itemPageBytes = static_cast<std::size_t>(options.pageKb) * 1024;
  shop.propertyListBytes = static_cast<std::size_t>(options.propsKb) * 1024;
  shop.mixedPictures = options.mixedPictures;
  return shop;
}

double Seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }
double CpuSeconds(const rusage& r) { return Seconds(r.ru_utime) + Seconds(r.ru_stime); }

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

// The value of one query parameter of a request target, "" when absent.
std::string QueryValue(const std::string& target, const std::string& name) {
  const std::size_t query = target.find('?');
  if (query == std::string::npos) return "";
  std::size_t at = query;
  while (at != std::string::npos && at < target.size()) {
    const std::size_t begin = at + 1;
    if (target.compare(begin, name.size() + 1, name + "=") == 0) {
      const std::size_t end = target.find('&', begin);
      return target.substr(begin + name.size() + 1,
                           end == std::string::npos ? std::string::npos
                                                    : end - begin - name.size() - 1);
    }
    at = target.find('&', begin);
  }
  return "";
}

// The picture host's paths; everything else is the marketplace's own.
constexpr const char* kPicturePrefix = "/img/";

// What a request asked for: the folder of its path, images by their use
// ("/img/ibank/2026 main" for the main images).
std::string RequestKind(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string kind = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  if (path.starts_with("/img/")) {
    const std::size_t under = path.rfind('_');
    std::string use;
    for (std::size_t i = under + 1; under != std::string::npos && i < path.size(); ++i) {
      if (!std::isalpha(static_cast<unsigned char>(path[i]))) break;
      use += path[i];
    }
    if (!use.empty()) kind += " " + use;
  }
  return kind;
}

// The child: serves the marketplace until the parent closes `commands`, then
// writes what it served to `report` ("requests N", "kind N WHAT",
// "props REQUESTS CATEGORIES", "peak PICTURES MARKETPLACE", "cpu S").
int ServeMarketplace(const Options& options, int report, int commands) {
  fakesite::FakeSite site;
  fakesite::AddDemoShop(site, ShopOptions(options));
  fakesite::Knobs knobs;
  knobs.latency = std::chrono::milliseconds(options.latencyMs);
  knobs.jitter = std::chrono::milliseconds(options.jitterMs);
  knobs.stallsPerThousand = options.stallsPerThousand;
  knobs.stall = std::chrono::milliseconds(options.stallMs);
  site.SetKnobs(knobs);
  site.CountInFlight(kPicturePrefix);
  if (!site.Start()) {
    WriteAll(report, "port 0\n");
    return 1;
  }
  WriteAll(report, "port " + std::to_string(site.port()) + "\n");
  char byte;
  while (read(commands, &byte, 1) > 0) {
  }
  std::map<std::string, int> byKind;
  std::map<std::string, int> propsByCategory;
  const auto requests = site.Requests();
  for (const auto& r : requests) {
    byKind[RequestKind(r.path)]++;
    if (r.path == "/apitools/ajax_props.do") propsByCategory[QueryValue(r.target, "cid")]++;
  }
  int propsRequests = 0;
  for (const auto& entry : propsByCategory) propsRequests += entry.second;
  site.Stop();
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  std::ostringstream out;
  out << "requests " << requests.size() << "\n";
  for (const auto& [kind, count] : byKind) out << "kind " << count << " " << kind << "\n";
  out << "props " << propsRequests << " " << propsByCategory.size() << "\n";
  const fakesite::InFlightPeaks peaks = site.PeakInFlight();
  out << "peak " << peaks.matching << " " << peaks.others << "\n";
  for (const auto& [folder, most] : peaks.byFolder)
    out << "hostpeak " << most << " " << folder << "\n";
  out << "cpu " << CpuSeconds(self) << "\n";
  WriteAll(report, out.str());
  return 0;
}

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  return out + "\"";
}

std::uintmax_t FolderBytes(const fs::path& folder) {
  std::uintmax_t bytes = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) bytes += it->file_size(ec);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--keep" || key == "--mixed-pictures") {
      (key == "--keep" ? options.keep : options.mixedPictures) = true;
      --i;
      continue;
    }
    if (i + 1 == argc) {
      std::fprintf(stderr, "%s needs a value\n", key.c_str());
      return 2;
    }
    const std::string value = argv[i + 1];
    if (key == "--items") options.items = std::atoi(value.c_str());
    else if (key == "--latency-ms") options.latencyMs = std::atoi(value.c_str());
    else if (key == "--format") options.format = std::atoi(value.c_str());
    else if (key == "--page-kb") options.pageKb = std::atoi(value.c_str());
    else if (key == "--description-images") options.descriptionImages = std::atoi(value.c_str());
    else if (key == "--main-images") options.mainImages = std::atoi(value.c_str());
    else if (key == "--image-kb") options.imageKb = std::atoi(value.c_str());
    else if (key == "--props-kb") options.propsKb = std::atoi(value.c_str());
    else if (key == "--jitter-ms") options.jitterMs = std::atoi(value.c_str());
    else if (key == "--stalls-per-thousand") options.stallsPerThousand = std::atoi(value.c_str());
    else if (key == "--stall-ms") options.stallMs = std::atoi(value.c_str());
    else if (key == "--pictures-in-flight") options.picturesInFlight = std::atoi(value.c_str());
    else if (key == "--convert")
      options.convert = value != "0";
    else if (key == "--square-min-side")
      options.squareMinSide = std::atoi(value.c_str());
    else if (key == "--json") options.json = value;
    else {
      std::fprintf(stderr, "unknown option %s\n", key.c_str());
      return 2;
    }
  }

  // Fork first: a process that forks after its threads started keeps only
  // the forking thread, and the server's would be missing in the child.
  int toParent[2], toChild[2];
  if (pipe(toParent) != 0 || pipe(toChild) != 0) return 1;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    close(toParent[0]);
    close(toChild[1]);
    _exit(ServeMarketplace(options, toParent[1], toChild[0]));
  }
  close(toParent[1]);
  close(toChild[0]);
  std::string portLine;
  for (char c; read(toParent[0], &c, 1) == 1 && c != '\n';) portLine += c;
  const int port = portLine.starts_with("port ") ? std::atoi(portLine.c_str() + 5) : 0;
  if (port <= 0) {
    std::fprintf(stderr, "cannot start the fake marketplace\n");
    return 1;
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  // A program folder of its own, so the category caches start empty, with
  // the installation settings of the demo shop; set up as the command line does.
  // One folder per process: two benchmarks running at once must not clear
  // each other's folder.
  const fs::path home =
      fs::temp_directory_path() / ("plexomar_generation_bench." + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home / "out");
  SetProgramFolder(home);
  const fs::path ini = OptionsFolder() / "install.ini";
  {
    std::ofstream out(ini, std::ios::binary);
    out << fakesite::DemoInstallIni(base);
    if (options.picturesInFlight > 0)
      out << "\n[network]\npictures_in_flight=" << options.picturesInFlight << "\n";
  }
  const InstallSettings install = LoadInstallSettings(ini);
  ApplyNetworkSettings(install);

  std::vector<ItemRow> rows;
  for (const std::string& id : fakesite::DemoOfferIds(ShopOptions(options)))
    rows.push_back({"item " + id, "", "", id});
  AppSettings settings;
  settings.packageFormat =
      options.format == 4 ? PackageFormat::BusinessAssistant : PackageFormat::TaobaoCsv;
  settings.downloadDescriptionImages = true;
  settings.pictures.convert = options.convert;
  if (options.squareMinSide >= 0) {
    settings.pictures.square = true;
    settings.pictures.minSide = options.squareMinSide;
  }
  const fs::path package = home / "out" / "bench.csv";
  BenchHost host(rows, settings, package.string());

  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  RunTotals totals;
  {
    GenerationRun run(host, install);
    if (run.StartRun() != GenerationRun::StartResult::Started) return 1;
    totals = host.WaitForEnd();
    run.WaitForWorkers();
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  const double cpu = CpuSeconds(after) - CpuSeconds(before);
  const double userCpu = Seconds(after.ru_utime) - Seconds(before.ru_utime);
  const double systemCpu = Seconds(after.ru_stime) - Seconds(before.ru_stime);
  const long switches = (after.ru_nvcsw - before.ru_nvcsw) + (after.ru_nivcsw - before.ru_nivcsw);

  close(toChild[1]);  // the child reports and leaves
  std::istringstream served(ReadAll(toParent[0]));
  close(toParent[0]);
  int status = 0;
  waitpid(child, &status, 0);
  std::size_t requests = 0;
  int propsRequests = 0, propsCategories = 0;
  int peakPictures = 0, peakMarketplace = 0;
  double serverCpu = 0;
  std::map<std::string, long> byKind;
  std::map<std::string, int> peakByFolder;  // the demo shop's hosts each have folders of their own
  for (std::string word; served >> word;) {
    if (word == "hostpeak") {
      int most = 0;
      std::string folder;
      served >> most >> std::ws;
      std::getline(served, folder);
      peakByFolder[folder] = most;
    }
    if (word == "requests") served >> requests;
    if (word == "cpu") served >> serverCpu;
    if (word == "props") served >> propsRequests >> propsCategories;
    if (word == "peak") served >> peakPictures >> peakMarketplace;
    if (word == "kind") {
      long count = 0;
      std::string kind;
      served >> count >> std::ws;
      std::getline(served, kind);
      byKind[kind] = count;
    }
  }

  // The mean latency: the spread is even either way, the stalls add theirs.
  const double meanLatencyMs =
      options.latencyMs + options.stallsPerThousand * options.stallMs / 1000.0;
  const double bound = requests * (meanLatencyMs / 1000.0) / kRunWorkers;
  long pictureRequests = 0;
  for (const auto& [kind, count] : byKind)
    if (kind.starts_with(kPicturePrefix)) pictureRequests += count;
  const long marketplaceRequests = static_cast<long>(requests) - pictureRequests;
  // The most one of the marketplace's own hosts was answering at once.
  int peakPerHost = 0;
  for (const auto& [folder, most] : peakByFolder)
    if (!folder.starts_with(kPicturePrefix)) peakPerHost = std::max(peakPerHost, most);
  // A run of more than 1000 items writes a package per 1000: each is read back.
  std::uintmax_t packageBytes = 0;
  int checkedRecords = 0, checkErrors = 0;
  for (const PackageTotals& written : totals.packages) {
    std::error_code ec;
    const std::uintmax_t bytes = fs::file_size(written.path, ec);
    packageBytes += ec ? 0 : bytes;
    const PackageReport check = CheckPackageFile(written.path);
    checkedRecords += check.records;
    checkErrors += check.ErrorCount();
  }
  const std::uintmax_t imageBytes = FolderBytes(home / "out") - packageBytes;
  const double peakRss = after.ru_maxrss * 1024.0;

  std::printf("format %d, %d items, latency %d ms (± %d ms, %d in 1000 stalling %d ms more), "
              "pictures in flight per worker %s, item pages %d KB, %d main and %d description "
              "images of %d KB, property lists %d KB\n",
              options.format, options.items, options.latencyMs, options.jitterMs,
              options.stallsPerThousand, options.stallMs, std::to_string(install.picturesInFlight).c_str(),
              options.pageKb, options.mainImages, options.descriptionImages, options.imageKb,
              options.propsKb);
  std::printf(
      "written %d, failed %d, log lines %ld, %zu package(s), check: %d records, %d errors\n",
      totals.successes, totals.failures, host.lines(), totals.packages.size(), checkedRecords,
      checkErrors);
  std::printf("requests %zu, network bound %.2f s (mean latency %.1f ms), wall %.2f s, ratio %.3f\n",
              requests, bound, meanLatencyMs,
              wall, bound > 0 ? wall / bound : 0.0);
  std::printf("CPU %.2f s, %.2f ms per item (user %.2f s, system %.2f s; %ld thread switches, "
              "%.0f per item; fake marketplace apart: %.2f s)\n",
              cpu, cpu * 1000 / options.items, userCpu, systemCpu, switches,
              switches / double(options.items), serverCpu);
  std::printf("peak RSS %.1f MB, package %.2f MB, images %.1f MB\n", peakRss / (1 << 20),
              packageBytes / double(1 << 20), imageBytes / double(1 << 20));
  std::printf("property lists: %d requests for %d categories\n", propsRequests, propsCategories);
  std::printf(
      "marketplace: %ld requests, at most %d in flight (at most %d to one host); picture "
      "host: %ld requests, at most %d in flight\n",
      marketplaceRequests, peakMarketplace, peakPerHost, pictureRequests, peakPictures);
  for (const auto& [kind, count] : byKind) std::printf("  %-24s %ld requests\n", kind.c_str(), count);
  for (const auto& [folder, most] : peakByFolder)
    if (!folder.starts_with(kPicturePrefix))
      std::printf("  %-24s at most %d in flight\n", folder.c_str(), most);

  if (!options.json.empty()) {
    std::ofstream out(options.json);
    out << "{\n  \"format\": " << options.format << ",\n  \"items\": " << options.items
        << ",\n  \"latency_ms\": " << options.latencyMs
        << ",\n  \"jitter_ms\": " << options.jitterMs
        << ",\n  \"stalls_per_thousand\": " << options.stallsPerThousand
        << ",\n  \"stall_ms\": " << options.stallMs
        << ",\n  \"pictures_in_flight\": " << install.picturesInFlight
        << ",\n  \"workers\": " << kRunWorkers << ",\n  \"page_kb\": " << options.pageKb
        << ",\n  \"description_images\": " << options.descriptionImages
        << ",\n  \"main_images\": " << options.mainImages
        << ",\n  \"image_kb\": " << options.imageKb << ",\n  \"props_kb\": " << options.propsKb
        << ",\n  \"mixed_pictures\": " << (options.mixedPictures ? "true" : "false")
        << ",\n  \"convert\": " << (options.convert ? "true" : "false")
        << ",\n  \"square_min_side\": " << options.squareMinSide
        << ",\n  \"props_requests\": " << propsRequests
        << ",\n  \"props_categories\": " << propsCategories
        << ",\n  \"written\": " << totals.successes << ",\n  \"failed\": " << totals.failures
        << ",\n  \"packages\": " << totals.packages.size()
        << ",\n  \"package_records\": " << checkedRecords
        << ",\n  \"package_errors\": " << checkErrors << ",\n  \"requests\": " << requests
        << ",\n  \"marketplace_requests\": " << marketplaceRequests
        << ",\n  \"picture_requests\": " << pictureRequests
        << ",\n  \"peak_marketplace_in_flight\": " << peakMarketplace
        << ",\n  \"peak_pictures_in_flight\": " << peakPictures
        << ",\n  \"peak_in_flight_per_marketplace_host\": " << peakPerHost
        << ",\n  \"peak_in_flight_by_folder\": {";
    bool firstFolder = true;
    for (const auto& [folder, most] : peakByFolder) {
      out << (firstFolder ? "" : ", ") << JsonText(folder) << ": " << most;
      firstFolder = false;
    }
    out << "},\n  \"requests_by_kind\": {";
    bool first = true;
    for (const auto& [kind, count] : byKind) {
      out << (first ? "" : ", ") << JsonText(kind) << ": " << count;
      first = false;
    }
    out << "},\n  \"network_bound_s\": " << bound << ",\n  \"wall_s\": " << wall
        << ",\n  \"cpu_s\": " << cpu << ",\n  \"user_cpu_s\": " << userCpu
        << ",\n  \"system_cpu_s\": " << systemCpu << ",\n  \"thread_switches\": " << switches
        << ",\n  \"server_cpu_s\": " << serverCpu
        << ",\n  \"peak_rss_bytes\": " << static_cast<long long>(peakRss)
        << ",\n  \"package_bytes\": " << packageBytes << ",\n  \"image_bytes\": " << imageBytes
        << "\n}\n";
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", options.json.c_str());
      return 1;
    }
  }
  if (options.keep)
    std::printf("kept: %s\n", home.string().c_str());
  else
    fs::remove_all(home);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
