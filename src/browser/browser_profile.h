#pragma once
// The program's browser profile, shared by every embedded browser of the
// window and by the headless browser host of the command line: its cookies
// come from and go to the program folder's cookie store (options/cookies.txt),
// so a sign-in or a check passed in one holds for the other.

#include <QNetworkCookie>
#include <functional>
#include <vector>

class QWebEngineProfile;

namespace plexomar::browser {

/// Connects the embedded browser's cookies with the program's cookie store.
struct BrowserCookieBridge {
  /// Cookies the program already holds; loaded into the browser at every opening.
  std::function<std::vector<QNetworkCookie>()> load;
  /// A cookie the browser set (added) or dropped (added == false).
  std::function<void(const QNetworkCookie& cookie, bool added)> store;
};

/// The program's browser profile (no disk storage of its own: the cookie store
/// of the program keeps the cookies). Created at first use, and again after it
/// was let go.
QWebEngineProfile* BrowserProfile();

/// Keeps the profile alive while held. When the last hold ends the profile is
/// deleted once the event loop turns (its pages are gone by then), so the
/// engine ends the page processes it kept for it.
class ProfileHold {
 public:
  ProfileHold();
  ~ProfileHold();
  ProfileHold(const ProfileHold&) = delete;
  ProfileHold& operator=(const ProfileHold&) = delete;
};
/// Sets the bridge used by the profile; installs the cookie signals once.
void SetBrowserCookieBridge(BrowserCookieBridge bridge);
/// Pushes the program's cookies into the browser profile (bridge.load).
void LoadProgramCookiesIntoBrowser();

}  // namespace plexomar::browser
