// A whole generation run of 1000 items through the core against the fake
// marketplace with a fixed latency on every answer. Reports the wall time
// against the network bound (requests x latency / 5 workers), CPU time per
// item and peak memory.
//
//   generation_bench [--items N] [--latency-ms L] [--format 4|5] [--page-kb K]
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "fakesite/fake_site.h"
#include "generate/generation_run.h"
#include "web/encoding.h"

namespace {

using namespace plexomar;

// A headless front end that keeps only what the figures need.
class BenchHost : public RunHost {
 public:
  explicit BenchHost(std::vector<ItemRow> rows, PackageFormat format, std::string path)
      : rows_(std::move(rows)), path_(std::move(path)) {
    settings_.packageFormat = format;
  }
  void AppendProgress(const std::string& line) override {
    std::lock_guard lock(mutex_);
    ++lines_;
    logBytes_ += line.size();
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
  std::size_t logBytes_ = 0;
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

double Seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  int items = 1000, latencyMs = 20, format = 5, pageKb = 120;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (key == "--items") items = value;
    if (key == "--latency-ms") latencyMs = value;
    if (key == "--format") format = value;
    if (key == "--page-kb") pageKb = value;
  }

  fakesite::FakeSite site;
  site.Get("/offer/(\\d+)\\.html", [pageKb](const fakesite::Request& req, fakesite::Response& res) {
    // Not a text type, so the fake server does not spend its CPU compressing
    // every page (the marketplace's own servers would); the figures are ours.
    res.set_content(ItemPage(req.matches[1], pageKb), "application/octet-stream");
  });
  fakesite::Knobs knobs;
  knobs.latency = std::chrono::milliseconds(latencyMs);
  site.SetKnobs(knobs);
  if (!site.Start()) {
    std::fprintf(stderr, "cannot start the fake marketplace\n");
    return 1;
  }
  InstallSettings install;
  for (std::string* host : {&install.itemDetail, &install.tmallDetail, &install.categorySearch,
                            &install.offerPublish, &install.spuLevel, &install.openProps})
    *host = site.BaseUrl();

  const auto folder = std::filesystem::temp_directory_path() / "plexomar_generation_bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::vector<ItemRow> rows;
  for (int i = 0; i < items; ++i) {
    const std::string id = std::to_string(600000000000LL + i);
    rows.push_back({"item " + id, "", "", id});
  }
  BenchHost host(rows, format == 4 ? PackageFormat::BusinessAssistant : PackageFormat::TaobaoCsv,
                 (folder / "bench.csv").string());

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
  const double cpu = Seconds(after.ru_utime) - Seconds(before.ru_utime) + Seconds(after.ru_stime) -
                     Seconds(before.ru_stime);
  const std::size_t requests = site.RequestCount();
  const double bound = requests * (latencyMs / 1000.0) / kRunWorkers;
  const auto packageBytes = std::filesystem::file_size(folder / "bench.csv");
  std::map<std::string, int> byKind;
  for (const auto& r : site.Requests()) byKind[r.path.substr(0, r.path.find('/', 1))]++;
  site.Stop();

  std::printf("format %d, %d items, page %d KB, latency %d ms\n", format, items, pageKb, latencyMs);
  std::printf("written %d, failed %d, log lines %ld\n", totals.successes, totals.failures,
              host.lines());
  std::printf("requests %zu, network bound %.2f s, wall %.2f s, ratio %.3f\n", requests, bound,
              wall, bound > 0 ? wall / bound : 0.0);
  std::printf("CPU %.2f s in all (fake marketplace included), %.2f ms per item\n", cpu,
              cpu * 1000 / items);
  std::printf("peak RSS %.1f MB, package %.1f MB\n", after.ru_maxrss / 1024.0,
              packageBytes / (1024.0 * 1024.0));
  for (const auto& [kind, count] : byKind) std::printf("  %-24s %d requests\n", kind.c_str(), count);
  std::filesystem::remove_all(folder);
  return 0;
}
