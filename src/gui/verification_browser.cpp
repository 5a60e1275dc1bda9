#include "gui/verification_browser.h"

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
  auto* done = new QPushButton(QStringLiteral("验证完成，继续"), this);
  done->setObjectName(QStringLiteral("验证完成"));
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(done);
  setMinimumSize(360, 300);
  // The page gets what the screen can give; the button below it stays on screen.
  FitToScreen(this, QSize(1200, 900));
  Open(blocked);
}

QWidget* VerificationBrowser::view() const { return frame_->view(); }
QLineEdit* VerificationBrowser::addressLine() const { return frame_->addressLine(); }
QUrl VerificationBrowser::address() const { return frame_->address(); }

void VerificationBrowser::Open(const QUrl& blocked) { frame_->Load(blocked); }

}  // namespace plexomar::ui
