// A whole generation run through the core against the fake marketplace with a
// fixed latency on every answer. Reports the wall time against the network
// bound (requests x latency / 5 workers), CPU time per item and peak memory
// against the package's size.
//
// The fake marketplace runs in a child process forked before any thread
// starts, so the CPU time and the peak memory measured here are the
// program's own, not the server's. The child reports what it served when the
// parent closes its pipe.
//
//   generation_bench [--items N] [--latency-ms L] [--format 4|5] [--page-kb K]
//                    [--json FILE]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

#include "app/program_folder.h"
#include "fakesite/fake_site.h"
#include "generate/generation_run.h"
#include "generate/package_check.h"
#include "web/encoding.h"

namespace {

using namespace plexomar;
namespace fs = std::filesystem;

struct Options {
  int items = 1000;
  int latencyMs = 20;
  int format = 5;
  int pageKb = 120;
  std::string json;
};

// A headless front end that keeps only what the figures need.
class BenchHost : public RunHost {
 public:
  BenchHost(std::vector<ItemRow> rows, AppSettings settings, std::string path)
      : rows_(std::move(rows)), settings_(std::move(settings)), path_(std::move(path)) {}
  void AppendProgress(const std::string&) override {
    std::lock_guard lock(mutex_);
    ++lines_;
  }
  AppSettings LiveSettings() override { return settings_; }
  ItemRow ReadRow(int index) override { return rows_.at(index); }
  void SelectRow(int) override {}
  void ProcessEvents() override {}
  void Exclusive(const std::function<void()>& fn) override {
    std::lock_guard lock(mutex_);
    fn();
  }
  int RowCount() override { return static_cast<int>(rows_.size()); }
  std::string PackagePathText() override { return path_; }
  void RunEnded(const RunTotals& totals) override {
    std::lock_guard lock(mutex_);
    totals_ = totals;
    ended_ = true;
    changed_.notify_all();
  }
  RunTotals WaitForEnd() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_; });
    return totals_;
  }
  long lines() const { return lines_; }

 private:
  std::recursive_mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<ItemRow> rows_;
  AppSettings settings_;
  std::string path_;
  RunTotals totals_;
  bool ended_ = false;
  long lines_ = 0;
};

// An item page of about `kb` kilobytes with the markers the pipeline reads.
std::string ItemPage(const std::string& id, int kb) {
  std::string page =
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">"
      "<meta name=\"description\" content=\"阿里巴巴。这是测试宝贝" +
      id +
      " 纯棉&amp;短袖 &quot;夏季&quot;的详细页面。\"></head><body>"
      "<div data-location=\"province=浙江;city=杭州\"></div>"
      "<script>var sku={\"min\":\"1\",\"max\":\"5000\"};</script>";
  const std::string filler = "<p>这是描述文字，用来把页面撑到真实的大小。</p>\n";
  while (page.size() < static_cast<std::size_t>(kb) * 1024) page += filler;
  page += "</body></html>";
  return Utf8ToGbk(page);
}

std::vector<std::string> OfferIds(const Options& options) {
  std::vector<std::string> ids;
  for (int i = 0; i < options.items; ++i) ids.push_back(std::to_string(600000000000LL + i));
  return ids;
}

void AddContent(fakesite::FakeSite& site, const Options& options) {
  const int pageKb = options.pageKb;
  site.Get("/offer/(\\d+)\\.html", [pageKb](const fakesite::Request& req, fakesite::Response& res) {
    // Not a text type, so the fake server does not spend its CPU compressing
    // every page (the marketplace's own servers would); the figures are ours.
    res.set_content(ItemPage(req.matches[1], pageKb), "application/octet-stream");
  });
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

// The child: serves the marketplace until the parent closes `commands`, then
// writes what it served to `report` ("requests N", "kind PATH N", "cpu S").
int ServeMarketplace(const Options& options, int report, int commands) {
  fakesite::FakeSite site;
  AddContent(site, options);
  fakesite::Knobs knobs;
  knobs.latency = std::chrono::milliseconds(options.latencyMs);
  site.SetKnobs(knobs);
  if (!site.Start()) {
    WriteAll(report, "port 0\n");
    return 1;
  }
  WriteAll(report, "port " + std::to_string(site.port()) + "\n");
  char byte;
  while (read(commands, &byte, 1) > 0) {
  }
  std::map<std::string, int> byKind;
  const auto requests = site.Requests();
  for (const auto& r : requests) byKind[r.path.substr(0, r.path.find('/', 1))]++;
  site.Stop();
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  std::ostringstream out;
  out << "requests " << requests.size() << "\n";
  for (const auto& [kind, count] : byKind) out << "kind " << kind << " " << count << "\n";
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
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--items") options.items = std::atoi(value.c_str());
    else if (key == "--latency-ms") options.latencyMs = std::atoi(value.c_str());
    else if (key == "--format") options.format = std::atoi(value.c_str());
    else if (key == "--page-kb") options.pageKb = std::atoi(value.c_str());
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

  const fs::path home = fs::temp_directory_path() / "plexomar_generation_bench";
  fs::remove_all(home);
  fs::create_directories(home / "out");
  SetProgramFolder(home);  // the category caches start empty
  InstallSettings install;
  for (std::string* host : {&install.itemDetail, &install.tmallDetail, &install.categorySearch,
                            &install.offerPublish, &install.spuLevel, &install.openProps})
    *host = base;
  install.makerData.clear();
  install.categoryService.clear();

  std::vector<ItemRow> rows;
  for (const std::string& id : OfferIds(options)) rows.push_back({"item " + id, "", "", id});
  AppSettings settings;
  settings.packageFormat =
      options.format == 4 ? PackageFormat::BusinessAssistant : PackageFormat::TaobaoCsv;
  settings.downloadDescriptionImages = true;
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

  close(toChild[1]);  // the child reports and leaves
  std::istringstream served(ReadAll(toParent[0]));
  close(toParent[0]);
  int status = 0;
  waitpid(child, &status, 0);
  std::size_t requests = 0;
  double serverCpu = 0;
  std::map<std::string, long> byKind;
  for (std::string word; served >> word;) {
    if (word == "requests") served >> requests;
    if (word == "cpu") served >> serverCpu;
    if (word == "kind") {
      std::string kind;
      long count = 0;
      served >> kind >> count;
      byKind[kind] = count;
    }
  }

  const double bound = requests * (options.latencyMs / 1000.0) / kRunWorkers;
  std::error_code ec;
  std::uintmax_t packageBytes = fs::file_size(package, ec);
  if (ec) packageBytes = 0;
  const std::uintmax_t imageBytes = FolderBytes(home / "out") - packageBytes;
  const PackageReport check = CheckPackageFile(package);
  const double peakRss = after.ru_maxrss * 1024.0;

  std::printf("format %d, %d items, latency %d ms\n", options.format, options.items,
              options.latencyMs);
  std::printf("written %d, failed %d, log lines %ld, package check: %d records, %d errors\n",
              totals.successes, totals.failures, host.lines(), check.records, check.ErrorCount());
  std::printf("requests %zu, network bound %.2f s, wall %.2f s, ratio %.3f\n", requests, bound,
              wall, bound > 0 ? wall / bound : 0.0);
  std::printf("CPU %.2f s, %.2f ms per item (fake marketplace apart: %.2f s)\n", cpu,
              cpu * 1000 / options.items, serverCpu);
  std::printf("peak RSS %.1f MB, package %.2f MB, images %.1f MB\n", peakRss / (1 << 20),
              packageBytes / double(1 << 20), imageBytes / double(1 << 20));
  for (const auto& [kind, count] : byKind) std::printf("  %-24s %ld requests\n", kind.c_str(), count);

  if (!options.json.empty()) {
    std::ofstream out(options.json);
    out << "{\n  \"format\": " << options.format << ",\n  \"items\": " << options.items
        << ",\n  \"latency_ms\": " << options.latencyMs << ",\n  \"workers\": " << kRunWorkers
        << ",\n  \"written\": " << totals.successes << ",\n  \"failed\": " << totals.failures
        << ",\n  \"package_records\": " << check.records
        << ",\n  \"package_errors\": " << check.ErrorCount() << ",\n  \"requests\": " << requests
        << ",\n  \"requests_by_kind\": {";
    bool first = true;
    for (const auto& [kind, count] : byKind) {
      out << (first ? "" : ", ") << JsonText(kind) << ": " << count;
      first = false;
    }
    out << "},\n  \"network_bound_s\": " << bound << ",\n  \"wall_s\": " << wall
        << ",\n  \"cpu_s\": " << cpu << ",\n  \"server_cpu_s\": " << serverCpu
        << ",\n  \"peak_rss_bytes\": " << static_cast<long long>(peakRss)
        << ",\n  \"package_bytes\": " << packageBytes << ",\n  \"image_bytes\": " << imageBytes
        << "\n}\n";
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", options.json.c_str());
      return 1;
    }
  }
  fs::remove_all(home);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
