#pragma once
// The command line's side of plexomar-browser-host: today's shop pages need a
// real browser, and the command line does not link Qt, so it starts the host
// once per collection and speaks its line protocol over a pair of pipes.
//
// The host runs in a process group of its own, so that Ctrl-C at the terminal
// reaches only the command line, which ends the add and then the host. Every
// answer is awaited with a limit and a look at the stop request; a host that
// ended or stopped answering makes Open and Call fail with the reason in
// Failure. The destructor ends the host and every process of its group
// within about a second; a host whose command line died ends by itself.

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

#include "collect/shop_browser.h"

namespace plexomar::cli {

class BrowserHostClient : public ShopBrowser {
 public:
  /// Starts the host (beside this program, or $PLEXOMAR_BROWSER_HOST) for the
  /// program folder; nullptr with *why set when it cannot be started. Once
  /// stopRequested turns true, waits end and the calls give "".
  static std::unique_ptr<BrowserHostClient> Start(std::function<bool()> stopRequested,
                                                  std::string* why);
  ~BrowserHostClient() override;

  std::string Open(const std::string& listPageUrl) override;
  std::string Call(const std::string& requestJson) override;
  std::string Failure() const override { return failure_; }

 private:
  BrowserHostClient(pid_t pid, int to, int from, std::function<bool()> stopRequested);
  /// Sends one line, returns the host's answer line; "" when the host is gone
  /// or gave none within limitMs (failure_ says which), or on a stop.
  std::string Ask(const std::string& line, int limitMs);
  /// The host ended or hangs: failure_ says why, and a hung host is ended.
  void Fail(const std::string& why);
  void EndHost();
  /// The host's exit, once it has ended ("" while it runs); reaps it.
  std::string EndOf();
  /// "the browser host ended (…)".
  std::string Ended();

  pid_t pid_;    // -1 once reaped
  pid_t group_;  // its process group, ended with it
  int to_;
  int from_;
  std::function<bool()> stopRequested_;
  std::string buffer_;  // what the host wrote after the last answer line
  std::string failure_;
};

}  // namespace plexomar::cli
