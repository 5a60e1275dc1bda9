/*
 * Builds a modal question asked before leaving and a splash with a status line and a progress bar.
 * The question's buttons only accept or reject the dialog; ConfirmExit turns an accepted one into
 * the end of the program. The splash is laid out by fixed coordinates, and its two setters change
 * what it shows.
 */
#include "gui/aux_windows.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include "gui/pictures.h"
#include "gui/ui_seams.h"

namespace plexomar::ui {

ExitConfirmation::ExitConfirmation(QWidget* parent, int listedRows) : QDialog(parent) {
  setObjectName(QStringLiteral("ExitConfirmation"));
  setWindowTitle(QStringLiteral("退出程序？"));
  setModal(true);
  // A flat button serves as the picture; it has no handler, so a click on it does nothing.
  auto* picture = new QToolButton(this);
  picture->setObjectName(QStringLiteral("exitPicture"));
  picture->setAutoRaise(true);
  picture->setIcon(QIcon(PaintQuestion(40)));
  picture->setIconSize(QSize(36, 36));
  QString question = QStringLiteral("你是否确定退出程序！");
  // The rows are kept for the next start; saying so spares the user an
  // anxious export before every exit.
  if (listedRows > 0)
    question += QStringLiteral("\n列表中还有 %1 个宝贝没有生成数据包，\n列表已自动保存，下次启动时还在。")
                    .arg(listedRows);
  auto* label = new QLabel(question, this);
  label->setObjectName(QStringLiteral("exitQuestion"));
  label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  ok->setObjectName(QStringLiteral("exitButton"));
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  // Enter picks cancel, so a stray key press does not end the program.
  cancel->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* top = new QHBoxLayout;
  top->addWidget(picture, 0, Qt::AlignTop);
  top->addWidget(label, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 18, 16, 14);
  outer->setSpacing(18);
  outer->addLayout(top);
  outer->addLayout(buttons);
  // The designed size, grown where a longer text or a larger font needs it.
  setFixedSize(sizeHint().expandedTo(QSize(273, 163)));
}

// exec() blocks the caller in a nested event loop until the question is answered; closing the
// dialog counts as rejected.
bool ConfirmExit(QWidget* parent, int listedRows) {
  ExitConfirmation dialog(parent, listedRows);
  if (dialog.exec() != QDialog::Accepted) return false;
  // The quit is requested before the caller sees true, so a caller has no need to ask for it
  // again.
  Seams().quit(0);
  return true;
}

SplashWindow::SplashWindow() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("SplashWindow"));
  setFixedSize(460, 334);
  setAutoFillBackground(true);
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("splashPicture"));
  picture->setGeometry(0, 0, 460, 280);
  picture->setPixmap(PaintSplash());
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("splashStatus"));
  status_->setGeometry(70, 285, 320, 16);
  status_->setAlignment(Qt::AlignCenter);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("splashProgress"));
  progress_->setGeometry(16, 304, 427, 24);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  // Both centres are points, so their difference is the top left corner: on a free area of 1920 x
  // 1080 at the origin, (959, 539) - (229, 166) gives (730, 373). Without a screen the window
  // system's own placement stands.
  if (auto* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void SplashWindow::SetStatus(const QString& text) { status_->setText(text); }
// QProgressBar ignores a value outside 0 to 100 and keeps the one it had.
void SplashWindow::SetProgress(int percent) { progress_->setValue(percent); }

}  // namespace plexomar::ui
