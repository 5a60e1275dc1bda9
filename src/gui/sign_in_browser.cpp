#include "gui/sign_in_browser.h"

#include "browser/browser_profile.h"

#include <QCoreApplication>
#include <QLabel>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace plexomar::ui {

SignInBrowser::SignInBrowser(const QUrl& signInPage, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SignInBrowser"));
  setWindowTitle(QStringLiteral("浏览器（生成数据包前，登录一下，可以自动匹配属性）"));
  setFixedSize(596, 471);
  setModal(true);
  LoadProgramCookiesIntoBrowser();
  view_ = new QWebEngineView(BrowserProfile(), this);
  view_->setObjectName(QStringLiteral("signInView"));
  view_->setGeometry(0, 0, 596, 384);
  auto* note = new QLabel(QStringLiteral("1.请勿担心安全问题，本页面是阿里官网网页！\n"
                                         "2.如果担心安全问题，建议使用小号或子账号登录。\n"
                                         "3.登录成功后，关闭该窗口即可！"),
                          this);
  note->setObjectName(QStringLiteral("signInNote"));
  note->setGeometry(8, 390, 576, 56);
  note->setWordWrap(true);
  view_->load(signInPage);
  QCoreApplication::processEvents();
}

}  // namespace plexomar::ui
