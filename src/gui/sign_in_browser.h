#pragma once
// The sign-in browser (window 7): the marketplace's sign-in page in an embedded
// browser. Its cookies reach the program's cookie store through the bridge, so
// every later request carries the user's sign-in.

#include <QDialog>
#include <QNetworkCookie>
#include <QUrl>
#include <functional>
#include <vector>

class QWebEngineProfile;
class QWebEngineView;

namespace plexomar::ui {

/// Connects the embedded browser's cookies with the program's cookie store.
struct BrowserCookieBridge {
  /// Cookies the program already holds; loaded into the browser at every opening.
  std::function<std::vector<QNetworkCookie>()> load;
  /// A cookie the browser set (added) or dropped (added == false).
  std::function<void(const QNetworkCookie& cookie, bool added)> store;
};

/// The program's browser profile (no disk storage of its own: the cookie store
/// of the program keeps the cookies). Created at first use.
QWebEngineProfile* BrowserProfile();
/// Sets the bridge used by the profile; installs the cookie signals once.
void SetBrowserCookieBridge(BrowserCookieBridge bridge);
/// Pushes the program's cookies into the browser profile (bridge.load).
void LoadProgramCookiesIntoBrowser();

class SignInBrowser : public QDialog {
  Q_OBJECT
 public:
  SignInBrowser(const QUrl& signInPage, QWidget* parent = nullptr);
  QWebEngineView* view() const { return view_; }

 private:
  QWebEngineView* view_;
};

}  // namespace plexomar::ui
