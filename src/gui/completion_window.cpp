#include "gui/completion_window.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/screen_fit.h"
#include "gui/ui_seams.h"

namespace plexomar::ui {
namespace {

QString Q(const std::string& text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

CompletionWindow::CompletionWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("复制完成"));
  setWindowTitle(QStringLiteral("复制完成！"));
  // The figures are read before anything else is done: clicks on the main
  // window (its navigation bar, 退出系统) wait until it is closed.
  setWindowModality(Qt::WindowModal);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // The details (reasons, what was lost, the packages) scroll when a long
  // run's would make the window taller than the screen.
  details_ = new QScrollArea(this);
  details_->setObjectName(QStringLiteral("completionDetails"));
  details_->setFrameShape(QFrame::NoFrame);
  details_->setWidgetResizable(true);
  details_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(details_);
  auto* bodyBox = new QVBoxLayout(body);
  bodyBox->setContentsMargins(0, 0, 0, 0);
  auto label = [&](QVBoxLayout* box, const char* name, const QString& text = QString()) {
    auto* l = new QLabel(text, box->parentWidget());
    l->setObjectName(QString::fromUtf8(name));
    box->addWidget(l);
    return l;
  };
  label(layout, "completionCaption", QStringLiteral("复制已经完成："));
  total_ = label(layout, "totalCount");
  successes_ = label(layout, "successCount");
  failures_ = label(layout, "failureCount");
  skipped_ = label(layout, "skippedCount");
  reasons_ = label(bodyBox, "失败原因");
  reasons_->setIndent(16);
  warnings_ = label(bodyBox, "不完整的宝贝");
  warnings_->setWordWrap(true);
  package_ = label(bodyBox, "数据包位置");
  package_->setWordWrap(true);
  package_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Long paths wrap instead of widening the window past its parent.
  package_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("数据包：")) * 8);
  package_->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("数据包：")) * 14);
  bodyBox->addStretch(1);
  details_->setWidget(body);
  layout->addWidget(details_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  openFolder_ = new QPushButton(QStringLiteral("打开文件夹"), this);
  openFolder_->setObjectName(QStringLiteral("打开文件夹"));
  auto* close = new QPushButton(QStringLiteral("关闭"), this);
  close->setObjectName(QStringLiteral("关闭"));
  close->setDefault(true);
  buttons->addWidget(openFolder_);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(openFolder_, &QPushButton::clicked, this, &CompletionWindow::OpenFolder);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
}

void CompletionWindow::SetTotals(const RunTotals& totals) {
  total_->setText(QStringLiteral("下载总数： %1").arg(totals.total));
  successes_->setText(QStringLiteral("成功下载： %1").arg(totals.successes));
  failures_->setText(QStringLiteral("下载失败： %1").arg(totals.failures));
  skipped_->setText(QStringLiteral("跳过 %1 个").arg(totals.skipped));
  skipped_->setVisible(totals.skipped > 0);
  QStringList reasons;
  for (const auto& [reason, count] : totals.failureReasons)
    reasons << QStringLiteral("%1： %2").arg(Q(reason)).arg(count);
  reasons_->setText(reasons.join(QLatin1Char('\n')));
  reasons_->setVisible(!reasons.isEmpty());
  // Written, but not whole: the user should look at these before listing them.
  QStringList warnings;
  for (const auto& [warning, count] : totals.warnings)
    warnings << QStringLiteral("    %1： %2 个").arg(Q(warning)).arg(count);
  if (!warnings.isEmpty()) warnings.prepend(QStringLiteral("已写入但不完整，请检查："));
  warnings_->setText(warnings.join(QLatin1Char('\n')));
  warnings_->setVisible(!warnings.isEmpty());

  const QString path = QDir::toNativeSeparators(Q(totals.packagePath));
  if (totals.packageWritten && totals.packages.size() > 1) {
    // A long run's packages, each with its count: every one is imported.
    folder_ = QFileInfo(Q(totals.packagePath)).absolutePath();
    // All in one folder (the first's name and a number): the folder once.
    QStringList lines{QStringLiteral("共 %1 个数据包，在 %2：")
                          .arg(totals.packages.size())
                          .arg(QDir::toNativeSeparators(folder_))};
    for (const PackageTotals& package : totals.packages)
      lines << QStringLiteral("    %1（%2 个宝贝）")
                   .arg(QFileInfo(Q(package.path)).fileName())
                   .arg(package.records);
    package_->setText(lines.join(QLatin1Char('\n')));
  } else if (totals.packageWritten) {
    folder_ = QFileInfo(Q(totals.packagePath)).absolutePath();
    package_->setText(QStringLiteral("数据包：") + path);
  } else {
    folder_.clear();
    QString why = QStringLiteral("数据包没有写成");
    if (!totals.packageProblem.empty()) why += QStringLiteral("：") + Q(totals.packageProblem);
    package_->setText(path.isEmpty() ? why : why + QStringLiteral("\n") + path);
  }
  openFolder_->setEnabled(!folder_.isEmpty());
}

void CompletionWindow::OpenFolder() {
  if (folder_.isEmpty() || Seams().openUrl(QUrl::fromLocalFile(folder_))) return;
  // No file manager answered: the user still needs to know where the package is.
  ShowMessage(this, QStringLiteral("没有能打开文件夹的程序。数据包在：\n%1").arg(folder_),
              QStringLiteral("提示"));
}

void CompletionWindow::FitDetails(int windowHeight) {
  QWidget* body = details_->widget();
  const int width = body->sizeHint().width();
  const int height =
      body->hasHeightForWidth() ? body->heightForWidth(width) : body->sizeHint().height();
  // Room for the scroll bar, so that a scrolled body wraps as it was measured.
  details_->setFixedWidth(width + details_->verticalScrollBar()->sizeHint().width());
  details_->setFixedHeight(height);
  layout()->activate();
  const int over = sizeHint().height() - windowHeight;
  if (over > 0) details_->setFixedHeight(std::max(height - over, fontMetrics().height() * 3));
  layout()->activate();
  adjustSize();
}

void CompletionWindow::PlaceOverParent() {
  const QRect screen = AvailableArea(this);
  FitDetails(screen.isEmpty() ? QWIDGETSIZE_MAX : screen.height() - kWindowFrame.height());
  QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
  const QRect area = over && over->isVisible() ? over->frameGeometry() : screen;
  if (area.isEmpty()) return;
  QRect place(area.center() - QPoint(width() / 2, height() / 2), size());
  // Over the middle of the main window, but all of it on the screen.
  if (!screen.isEmpty()) {
    const QRect room = screen.adjusted(0, 0, -kWindowFrame.width(), -kWindowFrame.height());
    place.moveBottom(std::min(place.bottom(), room.bottom()));
    place.moveRight(std::min(place.right(), room.right()));
    place.moveTop(std::max(place.top(), room.top()));
    place.moveLeft(std::max(place.left(), room.left()));
  }
  move(place.topLeft());
}

CompletionWindow* ShowCompletionWindow(const RunTotals& totals, QWidget* parent) {
  CompletionWindow* window =
      parent ? parent->findChild<CompletionWindow*>(QString(), Qt::FindDirectChildrenOnly)
             : nullptr;
  if (!window) window = new CompletionWindow(parent);
  window->SetTotals(totals);
  window->PlaceOverParent();
  window->show();
  window->raise();
  return window;
}

}  // namespace plexomar::ui
