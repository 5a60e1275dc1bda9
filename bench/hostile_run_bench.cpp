// A generation run against servers that answer as an attacker would, with the
// installation's real (default) limits: what it costs in time and memory.
//
// Ten items, five workers. Five item pages are hostile (a 10 GB stream, a
// 10 GB gzip bomb, a page dripping at 2 bytes a second, a stream, a bomb);
// five are good pages whose main images are a 10 GB gzip bomb, a 10 GB stream
// and a good picture, and whose description picture drips at 2 bytes a second
// (the description picture's retry chain). Goals: the run ends within a few
// minutes, peak RSS stays under 300 MB, no file is over the picture limit.
// Then a page built to cost CPU (references fanning out to one large array):
// the CPU one such item costs, and how long a Stop takes while five workers
// read such pages; goals: under a second each.
//
// The fake marketplace runs in a child process forked before any thread
// starts, so the peak memory is the program's own.
//
//     build/release/bench/hostile_run_bench
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "model/install_settings.h"
#include "model/program_folder.h"
#include "fakesite/fake_site.h"
#include "generate/generation_run.h"
#include "web/encoding.h"

namespace {

using namespace plexomar;
namespace fs = std::filesystem;

constexpr std::uint64_t kTenGigabytes = std::uint64_t{10} << 30;

int Serve(int toParent, int toChild) {
  fakesite::FakeSite site;
  if (!site.Start()) return 1;
  const std::string base = site.BaseUrl();
  site.Get("/img/.*", [](const fakesite::Request&, fakesite::Response& res) {
    res.set_content(std::string("\xFF\xD8\xFF\xE0", 4) + std::string(8000, 'j'), "image/jpeg");
  });
  site.Get("/offer/50\\d\\d\\.html", [](const fakesite::Request&, fakesite::Response& res) {
    res.set_content(std::string(4000, 'p'), "text/html");
  });
  for (int i = 0; i < 5; ++i) {
    const std::string id = std::to_string(6000 + i);
    std::string page = "<meta content=\"。这是物品" + id + "的详细页面。\">";
    for (const char* image : {"bomb", "stream", "good"})
      page += "<li data-imgs='{\"original\":\"" + base + "/img/" + image + id + ".jpg\"}'>";
    page += "<div data-tfs-url=\"" + base + "/desc/" + id + "\"></div>";
    site.Get("/offer/" + id + "\\.html", [page](const fakesite::Request&, fakesite::Response& res) {
      res.set_content(Utf8ToGbk(page), "text/html; charset=gbk");
    });
    const std::string description = "var offer_details={\"content\":\"<div><img src=\\\"" + base +
                                    "/img/drip" + id + ".jpg\\\"></div>\"};";
    site.Get("/desc/" + id, [description](const fakesite::Request&, fakesite::Response& res) {
      res.set_content(description, "text/html");
    });
    fakesite::Knobs bomb, stream, drip;
    bomb.gzipBombBytes = kTenGigabytes;
    stream.streamBytes = kTenGigabytes;
    drip.dripBytesPerSecond = 2;
    site.SetPathKnobs("/img/bomb" + id + ".jpg", bomb);
    site.SetPathKnobs("/img/stream" + id + ".jpg", stream);
    site.SetPathKnobs("/img/drip" + id + ".jpg", drip);
    // The hostile pages: stream, bomb, drip, stream, bomb.
    const fakesite::Knobs& hostile = i == 2 ? drip : (i % 3 == 0 ? stream : bomb);
    site.SetPathKnobs("/offer/" + std::to_string(5000 + i) + ".html", hostile);
  }
  // References that fan out to one large array, again and again.
  std::string values, refs;
  for (int i = 0; i < 1000; ++i) values += std::string(i ? "," : "") + "{\"name\":\"v\"}";
  for (int i = 0; i < 90000; ++i) refs += std::string(i ? "," : "") + "{\"$ref\":\"$.axis\"}";
  const std::string costly =
      "<script>window.__INIT_DATA={\"globalData\":{\"tempModel\":{\"offerTitle\":\"T\"},"
      "\"skuModel\":{\"skuProps\":[" + refs + "]}},\"axis\":{\"prop\":\"p\",\"value\":[" +
      values + "]}}</script>";
  site.Get("/offer/7000\\.html", [costly](const fakesite::Request&, fakesite::Response& res) {
    res.set_content(costly, "text/html; charset=utf-8");
  });
  const std::string line = "port " + std::to_string(site.port()) + "\n";
  if (write(toParent, line.data(), line.size()) < 0) return 1;
  char c;
  while (read(toChild, &c, 1) > 0) {
  }
  site.Stop();
  return 0;
}

class BenchHost final : public RunHost {
 public:
  BenchHost(std::vector<ItemRow> rows, AppSettings settings, std::string path)
      : rows_(std::move(rows)), settings_(settings), path_(std::move(path)) {}
  void AppendProgress(const std::string& line) override {
    std::lock_guard lock(mutex_);
    if (line.find("请求已放弃") != std::string::npos) ++givenUp_;
  }
  AppSettings LiveSettings() override { return settings_; }
  ItemRow ReadRow(int index) override { return rows_.at(static_cast<std::size_t>(index)); }
  void SelectRow(int) override {}
  void ProcessEvents() override {}
  void Exclusive(const std::function<void()>& fn) override {
    std::lock_guard lock(exclusive_);
    fn();
  }
  int RowCount() override { return static_cast<int>(rows_.size()); }
  std::string PackagePathText() override { return path_; }
  void SetPackagePathText(const std::string&) override {}
  void RunEnded(const RunTotals& totals) override {
    std::lock_guard lock(mutex_);
    totals_ = totals;
    ended_ = true;
  }
  bool Ended() {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  RunTotals Totals() {
    std::lock_guard lock(mutex_);
    return totals_;
  }
  int GivenUp() {
    std::lock_guard lock(mutex_);
    return givenUp_;
  }

 private:
  std::recursive_mutex exclusive_;
  std::mutex mutex_;
  std::vector<ItemRow> rows_;
  AppSettings settings_;
  std::string path_;
  RunTotals totals_;
  bool ended_ = false;
  int givenUp_ = 0;
};

}  // namespace

int main() {
  int toParent[2], toChild[2];
  if (pipe(toParent) != 0 || pipe(toChild) != 0) return 1;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    close(toParent[0]);
    close(toChild[1]);
    _exit(Serve(toParent[1], toChild[0]));
  }
  close(toParent[1]);
  close(toChild[0]);
  std::string portLine;
  for (char c; read(toParent[0], &c, 1) == 1 && c != '\n';) portLine += c;
  const int port = portLine.starts_with("port ") ? std::atoi(portLine.c_str() + 5) : 0;
  if (port <= 0) return 1;
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  const fs::path home = fs::temp_directory_path() / "plexomar_hostile_bench";
  fs::remove_all(home);
  fs::create_directories(home / "options");
  SetProgramFolder(home);
  {
    std::ofstream ini(home / "options" / "install.ini", std::ios::binary);
    ini << "[hosts]\r\n";
    for (const char* key : {"item_detail", "tmall_detail", "category_search", "offer_publish",
                            "spu_level", "open_props"})
      ini << key << "=" << base << "\r\n";
    ini << "security_check=127.0.0.1\r\n";
  }
  const InstallSettings install = LoadInstallSettings();  // limits: the defaults
  ApplyNetworkSettings(install);

  std::vector<ItemRow> rows;
  for (int i = 0; i < 5; ++i) {
    rows.push_back({"hostile page", "", "", std::to_string(5000 + i)});
    rows.push_back({"hostile pictures", "", "", std::to_string(6000 + i)});
  }
  AppSettings settings;
  settings.downloadDescriptionImages = true;
  const fs::path package = home / "out" / "hostile.csv";
  BenchHost host(rows, settings, package.string());

  const auto start = std::chrono::steady_clock::now();
  {
    GenerationRun run(host, install);
    if (run.StartRun() != GenerationRun::StartResult::Started) return 1;
    while (!host.Ended()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    run.WaitForWorkers();
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const auto cpuSeconds = [] {
    rusage now{};
    getrusage(RUSAGE_SELF, &now);
    return now.ru_utime.tv_sec + now.ru_stime.tv_sec +
           (now.ru_utime.tv_usec + now.ru_stime.tv_usec) / 1e6;
  };
  double cpuPerItem = 0;
  {
    BenchHost one({{"costly page", "", "", "7000"}}, settings, (home / "out" / "cpu.csv").string());
    const double before = cpuSeconds();
    GenerationRun run(one, install);
    if (run.StartRun() != GenerationRun::StartResult::Started) return 1;
    while (!one.Ended()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    run.WaitForWorkers();
    cpuPerItem = cpuSeconds() - before;
  }
  double stopSeconds = 0;
  {
    BenchHost many(std::vector<ItemRow>(50, ItemRow{"costly page", "", "", "7000"}), settings,
                   (home / "out" / "stop.csv").string());
    GenerationRun run(many, install);
    if (run.StartRun() != GenerationRun::StartResult::Started) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto stop = std::chrono::steady_clock::now();
    run.StopRun();
    run.WaitForWorkers();
    stopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stop).count();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  close(toChild[1]);
  int status = 0;
  waitpid(child, &status, 0);

  std::uintmax_t largest = 0;
  for (const auto& entry : fs::recursive_directory_iterator(home / "out"))
    if (entry.is_regular_file() && entry.path() != package)
      largest = std::max(largest, entry.file_size());
  const RunTotals totals = host.Totals();
  const double peakMb = usage.ru_maxrss / 1024.0;
  const double pictureLimitMb = static_cast<double>(install.limits.picture.maxBytes) / (1 << 20);
  std::printf("items %d, written %d, requests given up %d\n", totals.total, totals.successes,
              host.GivenUp());
  std::printf("wall %.1f s\npeak RSS %.1f MB (goal < 300 MB)\n", wall, peakMb);
  std::printf("largest picture file %.1f KB (limit %.0f MB)\n", largest / 1024.0, pictureLimitMb);
  std::printf("costly page: CPU per item %.2f s, stop while reading such pages %.2f s (goals < 1 s)\n",
              cpuPerItem, stopSeconds);
  const bool met = peakMb < 300 && static_cast<double>(largest) <= pictureLimitMb * (1 << 20) &&
                   cpuPerItem < 1 && stopSeconds < 1;
  std::printf("goals %s\n", met ? "met" : "NOT met");
  fs::remove_all(home);
  return met ? 0 : 1;
}
