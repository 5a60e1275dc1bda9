// Collecting a shop of today's marketplace through the program's browser:
// 1,000 offers (34 gateway pages of 30) on the fake marketplace, every gateway
// answer 100 ms late, the page's own library signing each call. Each page is
// asked for once the answer before it is in and the politeness pause has
// passed. The goal: after 3 s for the browser's start and the shop's page,
// the collection takes no longer than its pauses plus twice the answers'
// latency per page; the browser starts once.
//   today_shop_bench [--page-pause-ms N]   (the pause; 200 by default)
#include <unistd.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "browser/web_shop_browser.h"
#include "collect/collector.h"
#include "collect/default_fetchers.h"
#include "fakesite/fake_site.h"
#include "fakesite/today_shop.h"

namespace {

class QuietHost : public plexomar::CollectHost {
 public:
  void AppendLog(const std::string&) override {}
  void AppendRow(const plexomar::ItemRow&) override { ++rows; }
  int RowCount() const override { return rows; }
  void ShowRowCount(int) override {}
  plexomar::CollectionMode Mode() const override { return plexomar::CollectionMode::Shop; }
  bool AskPageRange(plexomar::ListingSource&) override { return true; }
  int PagePauseMs() const override { return pagePauseMs; }
  void Pause(int ms) override {
    pausedMs += ms;
    CollectHost::Pause(ms);
  }
  int rows = 0;
  int pagePauseMs = 200;
  long long pausedMs = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int pagePauseMs = 200;
  for (int i = 1; i + 1 < argc; i += 2)
    if (!std::strcmp(argv[i], "--page-pause-ms")) pagePauseMs = std::atoi(argv[i + 1]);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 0);
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  char folder[] = "/tmp/plexomar-today-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  setenv("PLEXOMAR_HOME", folder, 1);
  QGuiApplication app(argc, argv);

  plexomar::fakesite::FakeSite site;
  plexomar::fakesite::TodayShopOptions shop;
  shop.offers = plexomar::fakesite::SampleTodayOffers(1000);
  plexomar::fakesite::AddTodayShop(site, shop);
  plexomar::fakesite::Knobs slow;
  slow.latency = std::chrono::milliseconds(100);
  site.SetPrefixKnobs("/h5/", slow);
  if (!site.Start()) return 1;

  plexomar::InstallSettings install;
  install.loaderPassMs = 200;  // the shop's first page, read as a list page
  install.itemDetail = site.BaseUrl();
  QuietHost host;
  host.pagePauseMs = pagePauseMs;
  plexomar::HttpPageBrowser pages(plexomar::FetchFollowingRedirects);
  plexomar::Collector collector(host, pages, install, {}, plexomar::PageFetch());
  int browsers = 0;
  collector.SetShopBrowserFactory([&browsers]() -> std::unique_ptr<plexomar::ShopBrowser> {
    ++browsers;
    return std::make_unique<plexomar::browser::WebShopBrowser>();
  });

  const auto start = std::chrono::steady_clock::now();
  collector.AddToList("http://localhost:" + std::to_string(site.port()) + "/");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  constexpr int kPages = 34;
  constexpr double kLatency = 0.1;
  const double pauses = host.pausedMs / 1000.0;
  // The engine's start and the shop's own page come once, before the first answer.
  constexpr double kStart = 3;
  const double bound = kStart + pauses + kPages * 2 * kLatency;
  std::printf(
      "%d offers from 1000, %d browser(s) started, %.2f s; pauses %.2f s, the rest "
      "%.0f ms a page for answers 100 ms late (goal: 3 s to start, then the pauses + at "
      "most 200 ms a page: %.2f s)\n",
      host.rows, browsers, seconds, pauses, 1000 * (seconds - pauses) / kPages, bound);
  site.Stop();
  return host.rows == 1000 && browsers == 1 && seconds <= bound ? 0 : 1;
}
