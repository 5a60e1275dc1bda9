// fakesite: the fake marketplace as a program, for offline tries of the
// program and for the benchmarks. Listens on 127.0.0.1 only; prints its base
// address on the first line and runs until SIGINT or SIGTERM.
#include <CLI/CLI.hpp>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "fakesite/demo_shop.h"
#include "fakesite/fake_site.h"

namespace {

// Points a program folder at the demo shop. Only the installation file is
// written; the user's own settings and lists stay as they are.
bool WriteDemoInstall(const std::filesystem::path& home, const std::string& baseUrl) {
  // The error-code overload keeps a failed folder creation from throwing. The code is not looked
  // at here because a missing folder also makes the open below fail, and the test of the stream
  // reports that.
  std::error_code error;
  std::filesystem::create_directories(home / "options", error);
  const auto file = home / "options" / "install.ini";
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << plexomar::fakesite::DemoInstallIni(baseUrl);
  // Closing flushes the buffered text, so the test that follows also catches a write that fails
  // only at that point, such as on a full disk.
  out.close();
  if (!out) {
    std::cerr << "fakesite: cannot write " << file.string() << "\n";
    return false;
  }
  std::cerr << "fakesite: wrote " << file.string() << "\n";
  return true;
}

}  // namespace

// The order matters: options first, then the signal mask, then routes and knobs, then Start(), and
// only then what needs the real port. Exit codes set here are 2 for options that do not go
// together, 1 when the port or install.ini fails, and 0 after a signal.
int main(int argc, char** argv) {
  CLI::App app{"fakesite: a fake marketplace on 127.0.0.1 serving fixture pages.", "fakesite"};
  int port = 8080;
  std::string root, home, savedPages;
  bool demo = false;
  int demoItems = 36;
  int latencyMs = 0;
  // Stays 0 when the option is not given; the range check refuses a 0 typed by the user.
  int todayRiskFromPage = 0;
  bool todayOlderApi = false;
  bool mixedPictures = false;
  app.add_option("--port", port, "Port on 127.0.0.1 (0: pick a free one)")
      ->check(CLI::Range(0, 65535));
  app.add_option("--root", root, "Folder whose files are served by path")
      ->check(CLI::ExistingDirectory);
  app.add_flag("--demo", demo,
               "Serve the demo shop: list pages, items, descriptions, pictures and the "
               "category services");
  app.add_option("--demo-items", demoItems, "Number of items in the demo shop")
      ->check(CLI::Range(1, 5000));
  app.add_option("--saved-pages", savedPages,
                 "With --demo: also serve the saved item pages offer-<id>-*.html of this folder "
                 "at /offer/<id>.html")
      ->check(CLI::ExistingDirectory);
  std::vector<std::string> verify;
  app.add_option("--verify", verify,
                 "Answer this exact path with the verification page until the check is passed "
                 "(a request to /_____tmd_____/verify/); repeatable");
  app.add_option("--latency-ms", latencyMs,
                 "Wait this long before every answer (a slow marketplace, to watch a run)")
      ->check(CLI::Range(0, 60000));
  app.add_option("--today-risk-from-page", todayRiskFromPage,
                 "With --demo: today's shop refuses its list pages from this one on with risk "
                 "control until the check is passed (a request to /_____tmd_____/verify/)")
      ->check(CLI::Range(1, 1000));
  app.add_flag("--today-older-api", todayOlderApi,
               "With --demo: today's shop answers only the older list interface "
               "(mtop.1688.shop.data.get)");
  app.add_flag("--mixed-pictures", mixedPictures,
               "With --demo: serve WebP, BMP, PNG with transparency, JPEG and GIF pictures under "
               ".jpg addresses, the main images named as thumbnails");
  std::string reformat;
  app.add_option("--reformat", reformat,
                 "Send every JSON answer (JSON bodies, JSONP calls, the data objects of item "
                 "pages and description scripts) written again: compact, spaced, reordered or "
                 "escaped; the same data in another formatting")
      ->check(CLI::IsMember({"as-is", "compact", "spaced", "reordered", "escaped"}));
  app.add_option(
      "--home", home,
      "With --demo: write HOME/options/install.ini pointing the program at the demo shop");
  CLI11_PARSE(app, argc, argv);
  if ((!home.empty() || !savedPages.empty()) && !demo) {
    std::cerr << "fakesite: --home and --saved-pages are used with --demo only\n";
    return 2;
  }

  // Blocked before any thread starts, so only sigwait below sees them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // A signal that arrives during the set-up stays pending, so sigwait returns with it at once and
  // the server is still stopped in order. Threads started later inherit this mask.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  plexomar::fakesite::FakeSite site(root);
  // Must come before Start(). Without --reformat the name is empty, which JsonFormatNamed maps to
  // AsIs.
  site.SetReformat(
      plexomar::fakesite::JsonFormatNamed(reformat).value_or(plexomar::fakesite::JsonFormat::AsIs));
  // Both shops are built from the same options, so --demo-items and the picture setting reach
  // today's shop through DemoTodayShop as well.
  if (demo) {
    plexomar::fakesite::DemoShopOptions options;
    options.items = demoItems;
    options.savedPages = savedPages;
    options.mixedPictures = mixedPictures;
    plexomar::fakesite::AddDemoShop(site, options);
    plexomar::fakesite::TodayShopOptions today = plexomar::fakesite::DemoTodayShop(options);
    today.riskFromPage = todayRiskFromPage;
    today.olderApi = todayOlderApi;
    plexomar::fakesite::AddTodayShop(site, std::move(today));
  }
  // Path knobs are used as a whole in place of the general ones set below. With --verify
  // /offer/1.html --latency-ms 500, that path is therefore answered without the 500 ms wait.
  for (const std::string& path : verify) {
    plexomar::fakesite::Knobs knobs;
    knobs.verification = true;
    site.SetPathKnobs(path, knobs);
  }
  if (latencyMs > 0) {
    plexomar::fakesite::Knobs slow;
    slow.latency = std::chrono::milliseconds(latencyMs);
    site.SetKnobs(slow);
  }
  // With port 0 the real port is known only after this call, so everything that prints or stores
  // an address comes later.
  if (!site.Start(port)) {
    std::cerr << "fakesite: cannot listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  // The flush lets a script reading through a pipe get the address at once. The messages that
  // follow go to the error stream, which leaves this line alone on standard output.
  std::cout << site.BaseUrl() << std::endl;
  if (demo) {
    if (!home.empty() && !WriteDemoInstall(home, site.BaseUrl())) {
      site.Stop();
      return 1;
    }
    std::cerr << "fakesite: demo shop at " << plexomar::fakesite::DemoShopAddress(site.port())
              << " (its home page lists every address to try), the same items in today's shop "
                 "at "
              << plexomar::fakesite::DemoTodayShopAddress(site.port()) << "; Ctrl+C stops it\n";
  }
  int received = 0;
  // Blocks the main thread while the server's own thread answers; which of the two signals came
  // makes no difference.
  sigwait(&signals, &received);
  site.Stop();
  return 0;
}
