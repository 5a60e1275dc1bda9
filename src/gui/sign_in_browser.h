#pragma once
// The sign-in browser (window 7): the marketplace's sign-in page in an embedded
// browser. Its cookies reach the program's cookie store through the bridge, so
// every later request carries the user's sign-in.

#include <QDialog>

#include "browser/browser_profile.h"
#include <QNetworkCookie>
#include <QUrl>
#include <functional>
#include <vector>

class QWebEngineView;

namespace plexomar::ui {

using browser::BrowserCookieBridge;
using browser::BrowserProfile;
using browser::LoadProgramCookiesIntoBrowser;
using browser::SetBrowserCookieBridge;

class SignInBrowser : public QDialog {
  Q_OBJECT
 public:
  SignInBrowser(const QUrl& signInPage, QWidget* parent = nullptr);
  QWebEngineView* view() const { return view_; }

 private:
  QWebEngineView* view_;
};

}  // namespace plexomar::ui
