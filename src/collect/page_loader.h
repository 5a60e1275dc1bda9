#pragma once
// LoadPageViaBrowser: list pages are read the way a browser shows them, a
// browser that runs scripts given 3 to 16 passes of about a second each, and
// a redirect to the marketplace's security check is reported on every pass.
// The pace between pages is the collector's page pause.
//
// The browser is an interface so the window can use a real (hidden) web page
// that runs the page's scripts, and the command line and tests a plain request.

#include <functional>
#include <string>

#include "web/request_failure.h"

namespace plexomar {

class CollectHost;
struct InstallSettings;

/// A request returning the body bytes (empty when it failed).
using PageFetch = std::function<std::string(const std::string& url)>;

/// What the loader needs of a browser.
class PageBrowser {
 public:
  virtual ~PageBrowser() = default;
  /// Starts loading the address (it may finish later, during the host's pauses).
  virtual void Navigate(const std::string& url) = 0;
  /// The address the browser shows now (after redirects).
  virtual std::string CurrentUrl() = 0;
  /// True when the document's ready state is "complete".
  virtual bool IsComplete() = 0;
  virtual bool IsBusy() = 0;
  /// Outer HTML of the document's root element as UTF-8 text; "" when none.
  virtual std::string DocumentHtml() = 0;
  /// True for a browser whose Navigate returns with the page as it stays
  /// (no scripts run): the loader takes it without waiting for it.
  virtual bool ShowsPageAtOnce() const { return false; }
};

struct LoaderOptions {
  int passMs = 1000;              // one pass: five pauses of passMs / 5
  std::string securityCheckHost;  // "" : no lock test
};
LoaderOptions LoaderOptionsFrom(const InstallSettings& install);

inline constexpr int kLoaderMinPasses = 3;
inline constexpr int kLoaderMaxPasses = 16;
inline constexpr int kPausesPerPass = 5;

/// Loads url and returns the page as UTF-8 text: the browser's document, or
/// when that is empty the body of fallback(url) (zero bytes made spaces,
/// decoded from GBK). Writes the lock line once per pass while the browser
/// shows the security-check host (once, for a browser that shows pages at
/// once: there is nothing to wait for). Once the host asks to stop, the waiting
/// ends and no further request is made (no fallback).
std::string LoadPageViaBrowser(PageBrowser& browser, const std::string& url,
                               const LoaderOptions& options, CollectHost& host,
                               const PageFetch& fallback);

/// The body and the address it finally came from.
struct FetchedPage {
  std::string bytes;
  std::string finalUrl;
  std::string contentType = {};  // of the answer that gave the bytes; "" when unknown
  RequestFailure failure = {};   // why no answer came, when none did
  int status = 0;                // that answer's HTTP status; 0 when unknown
};
using RedirectingFetch = std::function<FetchedPage(const std::string& url)>;

/// A browser without scripts: one request per navigation, done at once.
class HttpPageBrowser : public PageBrowser {
 public:
  explicit HttpPageBrowser(RedirectingFetch fetch);
  void Navigate(const std::string& url) override;
  std::string CurrentUrl() override { return currentUrl_; }
  bool IsComplete() override { return true; }
  bool IsBusy() override { return false; }
  std::string DocumentHtml() override { return document_; }
  bool ShowsPageAtOnce() const override { return true; }

 private:
  RedirectingFetch fetch_;
  std::string currentUrl_;
  std::string document_;
};

/// The address a Location header value points to, seen from base.
std::string ResolveAddress(const std::string& base, const std::string& location);

}  // namespace plexomar
