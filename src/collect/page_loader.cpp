/*
 * Gets a list page as text by driving a PageBrowser: navigate, wait in passes while the host
 * handles its events, then take the document. If that is empty and no stop was asked for, the
 * fallback request supplies the page. HttpPageBrowser is the variant that has its page as soon as
 * Navigate returns, so the waiting is skipped.
 */
#include "collect/page_loader.h"

#include "model/install_settings.h"
#include "collect/collect_host.h"
#include "web/encoding.h"

namespace plexomar {

LoaderOptions LoaderOptionsFrom(const InstallSettings& install) {
  return LoaderOptions{install.loaderPassMs, install.securityCheck};
}

std::string LoadPageViaBrowser(PageBrowser& browser, const std::string& url,
                               const LoaderOptions& options, CollectHost& host,
                               const PageFetch& fallback) {
  browser.Navigate(url);
  const auto noteLock = [&] {
    // An empty host would be found in every address.
    if (!options.securityCheckHost.empty() &&
        browser.CurrentUrl().find(options.securityCheckHost) != std::string::npos)
      host.AppendLog(host.TimeText() + "  线程：1  阿里锁定，请换账号登录或换IP或稍后再试！\r\n");
  };
  if (browser.ShowsPageAtOnce()) {
    // The page is there: waiting would only wait for nothing.
    host.ProcessEvents();
    noteLock();
  } else {
    // With passMs 1000 each of the five pauses is 200; zero or less makes the passes run without
    // delay.
    const int pause = options.passMs > 0 ? options.passMs / kPausesPerPass : 0;
    for (int pass = 1;; ++pass) {
      // The stop is tested before each pause, so a request to stop waits for one pause at most,
      // not a whole pass.
      for (int k = 0; k < kPausesPerPass && !host.StopRequested(); ++k) {
        host.ProcessEvents();
        host.Pause(pause);
        host.ProcessEvents();
      }
      if (pass >= kLoaderMaxPasses || host.StopRequested()) break;
      host.ProcessEvents();
      noteLock();
      // A page that reports complete early still gets three passes, which leaves its scripts time
      // to fill in the list.
      if (browser.IsComplete() && !browser.IsBusy() && pass >= kLoaderMinPasses) break;
    }
  }
  std::string html = browser.DocumentHtml();
  if (!html.empty() || host.StopRequested()) return html;
  return fallback ? PageText(fallback(url)) : std::string();
}

HttpPageBrowser::HttpPageBrowser(RedirectingFetch fetch) : fetch_(std::move(fetch)) {}

void HttpPageBrowser::Navigate(const std::string& url) {
  FetchedPage page = fetch_ ? fetch_(url) : FetchedPage{};
  // Without a final address from the fetch, the requested one stands in, so CurrentUrl still
  // matches the navigation.
  currentUrl_ = page.finalUrl.empty() ? url : page.finalUrl;
  document_ = PageText(page.bytes, page.contentType);
}

std::string ResolveAddress(const std::string& base, const std::string& location) {
  if (location.find("://") != std::string::npos) return location;
  const std::size_t schemeEnd = base.find("://");
  if (schemeEnd == std::string::npos) return location;
  // Keeps the base's scheme with its colon and takes the host from location.
  if (location.rfind("//", 0) == 0) return base.substr(0, schemeEnd + 1) + location;
  const std::size_t pathStart = base.find('/', schemeEnd + 3);
  const std::string origin = base.substr(0, pathStart);
  if (location.rfind("/", 0) == 0) return origin + location;
  if (pathStart == std::string::npos) return origin + "/" + location;
  std::string path = base.substr(pathStart);
  // The query goes first, as a slash inside it would mislead rfind: /a/b?x=/y with location c
  // gives /a/c.
  path = path.substr(0, path.find_first_of("?#"));
  return origin + path.substr(0, path.rfind('/') + 1) + location;
}

}  // namespace plexomar
