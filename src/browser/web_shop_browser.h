#pragma once
// Today's shop list page in a page of the program's browser profile: the page
// runs its own scripts and library, and each list request is handed to that
// library (window.lib.mtop.request), which signs it with the page's token
// cookie. The answer comes back through the page's console, tagged with the
// request's number, because the library answers with a promise.

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "browser/browser_profile.h"
#include "collect/shop_browser.h"

class QWebEnginePage;

namespace plexomar::browser {

class WebShopBrowser : public ShopBrowser {
 public:
  /// stopRequested ends every wait at once when it turns true (the window closing).
  explicit WebShopBrowser(std::function<bool()> stopRequested = {});
  ~WebShopBrowser() override;

  std::string Open(const std::string& listPageUrl) override;
  std::string Call(const std::string& requestJson) override;
  std::string Failure() const override { return failure_; }

  /// Ends the waits at once and refuses further calls (the program is ending).
  void Cancel();
  QWebEnginePage* page() const;

 private:
  class Page;
  /// Handles events until done() or ms passed (or Cancel); true when done() held.
  bool WaitFor(const std::function<bool()>& done, int ms);

  // Declared first, so the page is gone before the profile may go.
  ProfileHold hold_;
  std::unique_ptr<Page> page_;
  std::map<int, std::string> answers_;
  int nextCall_ = 1;
  bool cancelled_ = false;
  std::string failure_;  // why the last Call gave no answer
  std::function<bool()> stopRequested_;
};

}  // namespace plexomar::browser
