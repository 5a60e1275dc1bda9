#pragma once
// The command line's side of plexomar-browser-host: today's shop pages need a
// real browser, and the command line does not link Qt, so it starts the host
// once per collection and speaks its line protocol over a pair of pipes.

#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>

#include "collect/shop_browser.h"

namespace plexomar::cli {

class BrowserHostClient : public ShopBrowser {
 public:
  /// Starts the host (beside this program, or $PLEXOMAR_BROWSER_HOST) for the
  /// program folder; nullptr with *why set when it cannot be started.
  static std::unique_ptr<BrowserHostClient> Start(std::string* why);
  ~BrowserHostClient() override;

  std::string Open(const std::string& listPageUrl) override;
  std::string Call(const std::string& requestJson) override;

 private:
  BrowserHostClient(pid_t pid, std::FILE* to, std::FILE* from) : pid_(pid), to_(to), from_(from) {}
  /// Sends one line, returns the host's answer line ("" when the host is gone).
  std::string Ask(const std::string& line);

  pid_t pid_;
  std::FILE* to_;
  std::FILE* from_;
};

}  // namespace plexomar::cli
