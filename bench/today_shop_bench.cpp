// Collecting a shop of today's marketplace through the program's browser:
// 1,000 offers (34 gateway pages of 30) on the fake marketplace, every gateway
// answer 100 ms late, the page's own library signing each call. The goal: the
// whole collection takes no longer than the page pace (one page per pace, 33
// paces between the 34 pages) plus 20 %; the browser starts once.
//   today_shop_bench [--pass-ms N]   (the loader pass; the pace is three passes)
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
  bool AskPageRange(plexomar::ListingSource&) override { return false; }
  int rows = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int passMs = 200;
  for (int i = 1; i + 1 < argc; i += 2)
    if (!std::strcmp(argv[i], "--pass-ms")) passMs = std::atoi(argv[i + 1]);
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
  install.loaderPassMs = passMs;
  install.itemDetail = site.BaseUrl();
  QuietHost host;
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
  const double pace = 33 * 3 * passMs / 1000.0;
  std::printf("%d offers from 1000, %d browser(s) started, %.2f s; the pace alone %.2f s: "
              "%.0f %% of it (goal: at most 120 %%)\n",
              host.rows, browsers, seconds, pace, 100 * seconds / pace);
  site.Stop();
  return host.rows == 1000 && seconds <= pace * 1.2 ? 0 : 1;
}
