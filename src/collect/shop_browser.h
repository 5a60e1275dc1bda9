#pragma once
// A browser that holds today's shop list page open and lets the page's own
// library talk to the marketplace's gateway: the page signs every request
// with its token cookie, so the program never signs anything itself. The
// window has one in-process (Qt WebEngine); the command line drives the same
// code in a headless host process.

#include <functional>
#include <memory>
#include <string>

namespace plexomar {

class ShopBrowser {
 public:
  virtual ~ShopBrowser() = default;
  /// Opens the list page in the program's browser profile and waits until its
  /// library is there. "" when it is; otherwise why not (for the log).
  virtual std::string Open(const std::string& listPageUrl) = 0;
  /// Hands requestJson to window.lib.mtop.request of the open page and returns
  /// the gateway's answer as JSON text (refusals included); "" when none came.
  virtual std::string Call(const std::string& requestJson) = 0;
  /// After a Call that gave "": why the browser cannot answer (gone, hung),
  /// for the log; "" when it can say no more.
  virtual std::string Failure() const { return {}; }
};

/// Starts a browser for one collection; nullptr when none can be started.
using ShopBrowserFactory = std::function<std::unique_ptr<ShopBrowser>()>;

}  // namespace plexomar
