/*
 * Hosts the sign-in page in a modal dialog and decides when the user has signed in. Two signs
 * count: the browser leaves the sign-in page after that page has loaded once, or the sign-in
 * cookie is set to "true" while the dialog is open. Both end in ShowSignedIn, which latches
 * signedIn_ and changes the state line. The dialog stays open; the user closes it.
 */
#include "gui/sign_in_browser.h"

#include <QLabel>
#include <QVBoxLayout>

#include "gui/browser_engine.h"
#include "gui/screen_fit.h"
#include "gui/web_view_frame.h"
#include "web/cookie_store.h"

namespace plexomar::ui {
namespace {

// The marketplace's own mark of a signed-in browser.
const QString kSignedInCookie = QStringLiteral("__cn_logon__");

bool StoreSaysSignedIn() {
  for (const StoredCookie& c : CookieStore::Instance().AllCookies())
    if (c.name == kSignedInCookie.toStdString() && c.value == "true") return true;
  return false;
}

bool SamePage(const QUrl& a, const QUrl& b) {
  return a.host() == b.host() && a.port() == b.port() &&
         a.path(QUrl::FullyDecoded) == b.path(QUrl::FullyDecoded);
}

}  // namespace

SignInBrowser::SignInBrowser(const QUrl& signInPage, QWidget* parent)
    : QDialog(parent), signInPage_(signInPage) {
  setObjectName(QStringLiteral("SignInBrowser"));
  setWindowTitle(QStringLiteral("浏览器（生成数据包前，登录一下，可以自动匹配属性）"));
  setModal(true);
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  frame_ = new WebViewFrame(QStringLiteral("signInView"), this);
  state_ = new QLabel(QStringLiteral("请在下面的页面中登录。"), this);
  state_->setObjectName(QStringLiteral("signInState"));
  auto* note = new QLabel(QStringLiteral("1.请勿担心安全问题，本页面是阿里官网网页（见上方地址）！\n"
                                         "2.如果担心安全问题，建议使用小号或子账号登录。\n"
                                         "3.登录成功后，关闭该窗口即可！"),
                          this);
  note->setObjectName(QStringLiteral("signInNote"));
  note->setWordWrap(true);
  frame_->AddLineUnderAddress(state_);
  layout->addWidget(frame_, 1);
  layout->addWidget(note);
  setMinimumSize(360, 300);
  FitToScreen(this, QSize(800, 640));

  connect(frame_, &WebViewFrame::AddressChanged, this, &SignInBrowser::OnAddress);
  // Address changes before the first successful load, such as redirects on the way to the page,
  // must not count as leaving it.
  connect(frame_, &WebViewFrame::LoadFinished, this, [this](bool ok) {
    if (ok && SamePage(frame_->address(), signInPage_)) signInPageShown_ = true;
  });
  // The program's own cookies are loaded into the browser as it opens and come
  // back as set: a sign-in cookie of an earlier session proves nothing now.
  if (!StoreSaysSignedIn())
    connect(&BrowserCookies::Instance(), &BrowserCookies::CookieSet, this,
            [this](const QString&, const QString& name, const QString& value) {
              if (name == kSignedInCookie && value == QStringLiteral("true")) ShowSignedIn();
            });
  // Loading starts after the connections are made, so no early signal is missed.
  frame_->Load(signInPage);
}

QWidget* SignInBrowser::view() const { return frame_->view(); }
QLineEdit* SignInBrowser::addressLine() const { return frame_->addressLine(); }

void SignInBrowser::OnAddress(const QUrl& address) {
  // The sign-in page sends the browser on once the account is accepted.
  if (signInPageShown_ && !SamePage(address, signInPage_)) ShowSignedIn();
}

// Both signs can arrive for one sign-in; the first one wins and nothing resets it.
void SignInBrowser::ShowSignedIn() {
  if (signedIn_) return;
  signedIn_ = true;
  state_->setText(QStringLiteral("✔ 登录成功，可以关闭本窗口了。"));
  state_->setStyleSheet(QStringLiteral("color: #2E7D32; font-weight: bold;"));
}

}  // namespace plexomar::ui
