/*
 * Shows a long job's progress as a bar and a text label with the pace and the time left. Working
 * time is kept in two parts: workedMs_ holds the stretches closed by a pause, clock_ measures the
 * current one, and WorkedSeconds adds them up. Start resets both, Update turns the sum into the
 * label text through PaceText, and SetPaused moves time from the clock into workedMs_.
 */
#include "gui/run_progress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <cmath>

namespace plexomar::ui {

RunProgress::RunProgress(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("运行进度"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 4, 0);
  row->setSpacing(8);
  pace_ = new QLabel(this);
  pace_->setObjectName(QStringLiteral("运行进度_速度"));
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("运行进度_进度条"));
  bar_->setFormat(QStringLiteral("%v/%m"));
  bar_->setAlignment(Qt::AlignCenter);
  // Wide enough for "1000/1000" at any scaling; the label takes the rest.
  bar_->setMinimumWidth(bar_->fontMetrics().horizontalAdvance(QStringLiteral("00000/00000")) + 24);
  bar_->setMaximumHeight(bar_->fontMetrics().height() + 6);
  row->addWidget(pace_);
  row->addWidget(bar_);
  hide();
}

void RunProgress::Start(int total, Unit unit) {
  unit_ = unit;
  workedMs_ = 0;
  paused_ = false;
  active_ = true;
  lastPace_.clear();
  clock_.start();
  // QProgressBar shows a range of 0 to 0 as a busy animation, so the maximum is at least 1 even
  // for an empty job.
  bar_->setRange(0, std::max(total, 1));
  bar_->setValue(0);
  pace_->setText(unit == Unit::Items ? QStringLiteral("正在生成…")
                                     : QStringLiteral("正在读取宝贝列表…"));
  show();
}

void RunProgress::Update(int finished, int total) {
  if (!clock_.isValid() && !paused_) clock_.start();
  bar_->setRange(0, std::max(total, 1));
  bar_->setValue(std::clamp(finished, 0, std::max(total, 1)));
  const QString pace = PaceText(finished, total, WorkedSeconds(), unit_);
  // While paused the new text is only remembered; the label keeps its pause message until
  // SetPaused(false) puts lastPace_ back.
  if (!pace.isEmpty()) lastPace_ = pace;
  if (!pace.isEmpty() && !paused_) pace_->setText(pace);
  show();
}

void RunProgress::Finish() {
  clock_.invalidate();
  paused_ = false;
  active_ = false;
  hide();
}

void RunProgress::SetPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) {
    // The elapsed time is added before the clock is invalidated, since an invalid clock has no
    // meaningful reading.
    if (clock_.isValid()) workedMs_ += clock_.elapsed();
    clock_.invalidate();
    pace_->setText(unit_ == Unit::Items ? QStringLiteral("已暂停，按“继续”接着生成")
                                        : QStringLiteral("已暂停"));
  } else {
    clock_.start();
    pace_->setText(lastPace_.isEmpty() ? QStringLiteral("正在生成…") : lastPace_);
  }
}

double RunProgress::WorkedSeconds() const {
  return (workedMs_ + (clock_.isValid() ? clock_.elapsed() : 0)) / 1000.0;
}

QString RunProgress::PaceText(int finished, int total, double seconds, Unit unit) {
  if (finished <= 0 || seconds <= 0) return {};
  const double perMinute = finished * 60.0 / seconds;
  // 12 of 49 items in 60 seconds are 5 seconds each, so the other 37 take 185 seconds, shown as
  // 3分05秒.
  const long left = std::lround(seconds / finished * std::max(total - finished, 0));
  const QString what = unit == Unit::Items ? QStringLiteral("个宝贝") : QStringLiteral("页");
  const QString rate = perMinute >= 10 ? QString::number(std::lround(perMinute))
                                       : QString::number(perMinute, 'f', 1);
  QString time;
  if (left >= 3600)
    time = QStringLiteral("%1小时%2分").arg(left / 3600).arg(left % 3600 / 60, 2, 10, QChar('0'));
  else
    time = QStringLiteral("%1分%2秒").arg(left / 60).arg(left % 60, 2, 10, QChar('0'));
  return QStringLiteral("每分钟 %1 %2，还需约 %3").arg(rate, what, time);
}

}  // namespace plexomar::ui
