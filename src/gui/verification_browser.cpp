/*
 * Stacks an explanation, the web frame and the buttons in a dialog, then loads the blocked address
 * once everything is in place. The owner learns how the window ended from the dialog result:
 * accepted, kSkipped, or rejected when it is simply closed. Page access is passed on to the frame.
 */
#include "gui/verification_browser.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/screen_fit.h"
#include "gui/web_view_frame.h"

namespace plexomar::ui {

VerificationBrowser::VerificationBrowser(const QUrl& blocked, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("验证浏览器"));
  setWindowTitle(QStringLiteral("阿里验证（完成验证后关闭本窗口，即可继续）"));
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  auto* note = new QLabel(QStringLiteral("阿里网站要求验证（滑动验证）。请在下面的页面中完成验证，"
                                         "然后关闭本窗口或点“验证完成，继续”。"),
                          this);
  note->setObjectName(QStringLiteral("验证说明"));
  note->setWordWrap(true);
  layout->addWidget(note);
  frame_ = new WebViewFrame(QStringLiteral("验证页面"), this);
  layout->addWidget(frame_, 1);
  auto* passed = new QPushButton(QStringLiteral("验证完成，继续"), this);
  passed->setObjectName(QStringLiteral("验证完成"));
  connect(passed, &QPushButton::clicked, this, &QDialog::accept);
  skip_ = new QPushButton(QStringLiteral("跳过此宝贝"), this);
  skip_->setObjectName(QStringLiteral("skipBlockedItem"));
  skip_->setToolTip(
      QStringLiteral("这个宝贝记为失败（验证未通过，已跳过），留在列表中，生成接着进行"));
  // Hidden explicitly, so showing the dialog does not bring it up; only OfferSkip() does.
  skip_->hide();
  // kSkipped is 2, apart from QDialog's Rejected (0) and Accepted (1), so the owner can tell the
  // three endings apart.
  connect(skip_, &QPushButton::clicked, this, [this] { done(kSkipped); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(passed, 1);
  buttons->addWidget(skip_);
  layout->addLayout(buttons);
  setMinimumSize(360, 300);
  // The page gets what the screen can give; the button below it stays on screen.
  FitToScreen(this, QSize(1200, 900));
  Open(blocked);
}

QWidget* VerificationBrowser::view() const { return frame_->view(); }
QLineEdit* VerificationBrowser::addressLine() const { return frame_->addressLine(); }
QUrl VerificationBrowser::address() const { return frame_->address(); }

void VerificationBrowser::Open(const QUrl& blocked) { frame_->Load(blocked); }

// Works before or after the dialog is shown. Open() does not hide the button again, so the offer
// stays for later addresses.
void VerificationBrowser::OfferSkip() { skip_->show(); }

}  // namespace plexomar::ui
