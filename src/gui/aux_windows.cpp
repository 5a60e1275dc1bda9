#include "gui/aux_windows.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include "gui/pictures.h"
#include "gui/ui_seams.h"

namespace plexomar::ui {

ExitConfirmation::ExitConfirmation(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ExitConfirmation"));
  setWindowTitle(QStringLiteral("退出程序？"));
  setFixedSize(273, 163);
  setModal(true);
  auto* picture = new QToolButton(this);
  picture->setObjectName(QStringLiteral("exitPicture"));
  picture->setGeometry(16, 27, 40, 40);
  picture->setAutoRaise(true);
  picture->setIcon(QIcon(PaintQuestion(40)));
  picture->setIconSize(QSize(36, 36));
  auto* label = new QLabel(QStringLiteral("你是否确定退出程序！"), this);
  label->setObjectName(QStringLiteral("exitQuestion"));
  label->setGeometry(68, 20, 168, 40);
  label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  ok->setObjectName(QStringLiteral("exitButton"));
  ok->setGeometry(88, 89, 72, 26);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  cancel->setGeometry(168, 90, 72, 26);
  cancel->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool ConfirmExit(QWidget* parent) {
  ExitConfirmation dialog(parent);
  if (dialog.exec() != QDialog::Accepted) return false;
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
  if (auto* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void SplashWindow::SetStatus(const QString& text) { status_->setText(text); }
void SplashWindow::SetProgress(int percent) { progress_->setValue(percent); }

}  // namespace plexomar::ui
