#pragma once
// The sign-in browser: the marketplace's sign-in page in an embedded browser,
// under its address (with the padlock of https), so the user sees it is the
// marketplace's own page. Its cookies reach the program's cookie store, so
// every later request carries the user's sign-in; the window says when the
// sign-in worked.

#include <QDialog>
#include <QUrl>

class QLabel;
class QLineEdit;

namespace plexomar::ui {

class WebViewFrame;

class SignInBrowser : public QDialog {
  Q_OBJECT
 public:
  SignInBrowser(const QUrl& signInPage, QWidget* parent = nullptr);
  /// The page's widget (nullptr when the browser engine could not be loaded).
  QWidget* view() const;
  QLineEdit* addressLine() const;
  /// True once the sign-in worked.
  bool signedIn() const { return signedIn_; }

 private:
  void OnAddress(const QUrl& address);
  void ShowSignedIn();

  WebViewFrame* frame_;
  QLabel* state_;
  QUrl signInPage_;
  bool signInPageShown_ = false;
  bool signedIn_ = false;
};

}  // namespace plexomar::ui
