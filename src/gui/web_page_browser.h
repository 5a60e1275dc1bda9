#pragma once
// The hidden web page "listPageView" of the collection page. Each list page
// is requested once, with the program's cookies; the text parsed is the page
// as the marketplace sent it. A page without a list the program can read
// then runs in the hidden web page under its own address so its scripts can
// do their part (cookies); one that holds its list needs no browser. The web
// engine is loaded with the first page that needs it, not with the program.

#include <QPointer>
#include <QString>
#include <QVariant>
#include <memory>

#include "browser/browser_module.h"
#include "collect/page_loader.h"
#include "web/cancel_token.h"
class QWidget;

namespace plexomar::ui {

class WebPageBrowser : public PageBrowser {
 public:
  /// parent: the widget the 16 × 24 hidden view is created in when first needed.
  explicit WebPageBrowser(QWidget* parent);
  ~WebPageBrowser() override;

  void Navigate(const std::string& url) override;
  std::string CurrentUrl() override { return currentUrl_; }
  bool IsComplete() override;
  bool IsBusy() override { return busy_; }
  std::string DocumentHtml() override { return source_; }

  /// Ends a request in flight and refuses new ones (the program is ending).
  void Cancel() { cancel_->Cancel(); }
  /// Lets the hidden page go (the next page makes a new one).
  void ReleasePage();
  /// The view, or nullptr before the first page.
  QWidget* view() const { return view_; }

 private:
  QWidget* EnsureView();
  /// Runs a script and waits (handling events) for its result; invalid on time-out.
  QVariant Evaluate(const QString& script);

  QPointer<QWidget> parent_;
  QPointer<QWidget> view_;
  browser::PageView page_;
  CancelTokenPtr cancel_ = std::make_shared<CancelToken>();
  std::string currentUrl_;
  std::string source_;
  bool busy_ = false;
};

}  // namespace plexomar::ui
