#pragma once
// The window in which the user passes the marketplace's verification check: the
// blocked address in the built-in browser, with the program's cookies, so the
// pass it earns goes back into the cookie store the requests use. Closing it
// (or "验证完成，继续") tells the owner that the page may be read again.

#include <QDialog>
#include <QUrl>

class QLineEdit;
class QPushButton;

namespace plexomar::ui {

class WebViewFrame;

class VerificationBrowser : public QDialog {
  Q_OBJECT
 public:
  explicit VerificationBrowser(const QUrl& blocked, QWidget* parent = nullptr);
  /// The page's widget (nullptr when the browser engine could not be loaded).
  QWidget* view() const;
  QLineEdit* addressLine() const;
  /// The page's current address.
  QUrl address() const;
  /// Shows another blocked address in the same window.
  void Open(const QUrl& blocked);
  /// Shows "跳过此宝贝", which closes the window with kSkipped (a run's
  /// blocked item can be given up; an add has no such item).
  void OfferSkip();

  /// The result of a window closed by "跳过此宝贝".
  static constexpr int kSkipped = 2;

 private:
  WebViewFrame* frame_;
  QPushButton* skip_;
};

}  // namespace plexomar::ui
