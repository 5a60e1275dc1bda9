#pragma once
// The hidden web page "超文本浏览框3" of the collection page: list pages are
// read as the browser shows them after their scripts ran, with the cookies of
// the sign-in browser.

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWebEngineView>

#include "collect/page_loader.h"
class QWidget;

namespace plexomar::ui {

class WebPageBrowser : public PageBrowser {
 public:
  /// Creates the 16 × 24 view as a hidden child of parent.
  explicit WebPageBrowser(QWidget* parent);
  ~WebPageBrowser() override;

  void Navigate(const std::string& url) override;
  std::string CurrentUrl() override;
  bool IsComplete() override;
  bool IsBusy() override { return busy_; }
  std::string DocumentHtml() override;

  QWebEngineView* view() const { return view_; }

 private:
  /// Runs a script and waits (handling events) for its result; invalid on time-out.
  QVariant Evaluate(const QString& script);

  QPointer<QWebEngineView> view_;
  bool busy_ = false;
};

}  // namespace plexomar::ui
