#include "gui/verification_browser.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "gui/sign_in_browser.h"

namespace plexomar::ui {

VerificationBrowser::VerificationBrowser(const QUrl& blocked, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("验证浏览器"));
  setWindowTitle(QStringLiteral("阿里验证（完成验证后关闭本窗口，即可继续）"));
  resize(800, 600);
  auto* layout = new QVBoxLayout(this);
  auto* note = new QLabel(QStringLiteral("阿里网站要求验证（滑动验证）。请在下面的页面中完成验证，"
                                         "然后关闭本窗口或点“验证完成，继续”。"),
                          this);
  note->setObjectName(QStringLiteral("验证说明"));
  note->setWordWrap(true);
  layout->addWidget(note);
  LoadProgramCookiesIntoBrowser();
  view_ = new QWebEngineView(BrowserProfile(), this);
  view_->setObjectName(QStringLiteral("验证页面"));
  layout->addWidget(view_, 1);
  auto* done = new QPushButton(QStringLiteral("验证完成，继续"), this);
  done->setObjectName(QStringLiteral("验证完成"));
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(done);
  Open(blocked);
}

void VerificationBrowser::Open(const QUrl& blocked) { view_->load(blocked); }

}  // namespace plexomar::ui
