/*
 * Shows a run's counts in a small tool window without blocking the caller. The constructor fixes
 * the size, which showEvent then uses to place the window. ShowCompletionWindow allocates it and
 * WA_DeleteOnClose frees it, so the returned pointer must not be used after the window closes.
 */
#include "app/ui/completion_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace plexomar::ui {

CompletionWindow::CompletionWindow(const RunTotals& totals, QWidget* parent)
    : QWidget(parent, Qt::Tool) {
  setObjectName(QStringLiteral("复制完成"));
  setWindowTitle(QStringLiteral("复制完成！"));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  auto label = [&](const char* name, const QString& text) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromUtf8(name));
    layout->addWidget(l);
  };
  label("透明标签1", QStringLiteral("复制已经完成："));
  label("透明标签4", QStringLiteral("下载总数： %1").arg(totals.total));
  label("透明标签2", QStringLiteral("成功下载： %1").arg(totals.successes));
  label("透明标签3", QStringLiteral("下载失败： %1").arg(totals.failures));
  setFixedSize(220, 120);
}

void CompletionWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->geometry();
  // Adding the area's origin keeps the window on its own screen when there are several. On a 1920
  // × 1080 screen at 0,0 the 220 × 120 window goes to 1690,930.
  move(area.x() + area.width() - width() - 10, area.y() + area.height() - height() - 30);
}

CompletionWindow* ShowCompletionWindow(const RunTotals& totals, QWidget* parent) {
  auto* window = new CompletionWindow(totals, parent);
  window->show();
  return window;
}

}  // namespace plexomar::ui
