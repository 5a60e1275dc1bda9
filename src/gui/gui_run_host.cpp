#include "gui/gui_run_host.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QThread>
#include <utility>

#include "gui/collection_page.h"
#include "gui/item_list_model.h"
#include "gui/main_window.h"
#include "gui/run_progress.h"
#include "gui/ui_seams.h"
#include "gui/verification_browser.h"
#include "model/file_bytes.h"
#include "model/program_folder.h"
#include "web/time_text.h"

namespace plexomar::ui {
namespace {

QString Q(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

const char* kSignInNotice =
    "采集1688宝贝生成数据包时：\r\n请先登录一下阿里网站，可用任意阿里或淘宝账号登录\r\n"
    "点确定后弹出登录窗口！";
const char* kSignInTitle = "注意：登录才能匹配属性！不登录采集无属性";

// "不再提示" is kept with the window's own settings, beside the list's columns.
QSettings WindowSettings() {
  return QSettings(QString::fromStdString((OptionsFolder() / "window.ini").string()),
                   QSettings::IniFormat);
}
const QString kSkipSignInNotice = QStringLiteral("notices/skip_sign_in");

}  // namespace

GuiRunHost::GuiRunHost(MainWindow& window, QObject* parent) : QObject(parent), window_(window) {}

bool GuiRunHost::OnGuiThread() const { return QThread::currentThread() == thread(); }

void GuiRunHost::Post(std::function<void()> fn) {
  if (OnGuiThread()) {
    fn();
    return;
  }
  bool post = false;
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(fn));
    post = !std::exchange(flushPosted_, true);
  }
  if (post) QMetaObject::invokeMethod(this, &GuiRunHost::Flush, Qt::QueuedConnection);
}

void GuiRunHost::Flush() {
  if (flushing_) return;  // the outer turn goes on once its modal window closes
  flushing_ = true;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(queueMutex_);
      if (queue_.empty()) {
        flushPosted_ = false;
        break;
      }
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
  }
  flushing_ = false;
}

void GuiRunHost::Read(const std::function<void()>& fn) {
  if (OnGuiThread())
    fn();
  else
    QMetaObject::invokeMethod(
        this, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void GuiRunHost::AppendProgress(const std::string& line) {
  Post([this, line] { window_.AppendLog(Q(line)); });
}

AppSettings GuiRunHost::LiveSettings() {
  AppSettings settings;
  Read([&] { settings = window_.CurrentSettings(); });
  return settings;
}

ItemRow GuiRunHost::ReadRow(int index) {
  ItemRow row;
  Read([&] {
    const auto& rows = window_.collectionPage()->model()->Rows();
    if (index >= 0 && index < static_cast<int>(rows.size())) row = rows[index];
  });
  return row;
}

void GuiRunHost::SelectRow(int index) {
  Post([this, index] { window_.SelectRow(index, true); });
}

void GuiRunHost::ProcessEvents() {
  // Off the GUI thread the window is already free to work.
  if (QThread::currentThread() == thread()) QCoreApplication::processEvents();
}

void GuiRunHost::Exclusive(const std::function<void()>& fn) {
  std::lock_guard lock(exclusive_);
  // What workers queued before comes first: a stop must see every row they finished.
  if (OnGuiThread()) Flush();
  fn();
}

int GuiRunHost::RowCount() {
  int count = 0;
  Read([&] { count = window_.RowCount(); });
  return count;
}

void GuiRunHost::RemoveRows(const std::vector<int>& indexes) {
  Post([this, indexes] {
    std::vector<std::size_t> rows(indexes.begin(), indexes.end());
    auto* page = window_.collectionPage();
    page->model()->RemoveRows(rows);
    page->countLabel()->setText(QString::number(page->model()->rowCount()));
  });
}

void GuiRunHost::RemoveSelectedRows() {
  Post([this] { window_.DeleteSelectedRows(); });
}

void GuiRunHost::ShowMessage(const std::string& text, const std::string& title) {
  Post([this, text, title] { ui::ShowMessage(&window_, Q(text), Q(title)); });
}

std::string GuiRunHost::PackagePathText() {
  std::string path;
  Read([&] { path = window_.collectionPage()->pathBox()->text().toStdString(); });
  return path;
}

void GuiRunHost::SetPackagePathText(const std::string& path) {
  // A run that wrote its package asks for the hint again; the window keeps
  // that package's path in view instead, and the next run asks before it
  // writes over it (GenerationController).
  if (path.empty()) return;
  Post([this, path] { window_.collectionPage()->pathBox()->setText(Q(path)); });
}

void GuiRunHost::OfferSignIn() {
  Post([this] {
    QCheckBox* once = window_.SignInOnceBox();
    if (!once || once->isChecked()) return;
    // Who chose never to be asked signs in with 登录 when they want to.
    // Qt reads window.ini itself and would wait on a pipe in its place.
    const bool usable = SettingsFileProblem(OptionsFolder() / "window.ini").empty();
    if (usable && WindowSettings().value(kSkipSignInNotice, false).toBool()) return;
    const bool skip = ui::Seams().notice(&window_, QString::fromUtf8(kSignInNotice),
                                         QString::fromUtf8(kSignInTitle));
    if (skip && usable) WindowSettings().setValue(kSkipSignInNotice, true);
    once->setChecked(true);
    window_.OpenSignInBrowser();
  });
}

void GuiRunHost::ShowItemCount(int total) {
  Post([this, total] {
    runTotal_ = total;
    window_.collectionPage()->countLabel()->setText(QString::number(total));
  });
}

void GuiRunHost::ShowProgress(int finished, int total) {
  Post([this, finished, total] { window_.runProgress()->Update(finished, total); });
}

void GuiRunHost::SetRunButtons(RunButtons state) {
  Post([this, state] {
    if (state != RunButtons::Running) window_.Control(QStringLiteral("skipBlockedButton"))->hide();
    switch (state) {
      case RunButtons::Running:
        window_.SetRunButtons(false, true, true);
        window_.SetListEditingEnabled(false);
        window_.runProgress()->Start(runTotal_, RunProgress::Unit::Items);
        break;
      case RunButtons::Stopped:
        // The list stays locked until a later run ends.
        window_.SetRunButtons(true, false, false);
        window_.runProgress()->Finish();
        window_.collectionPage()->model()->SetPaused(false);
        ShowWhatAStopKept();
        break;
      case RunButtons::Ended:
        window_.SetRunButtons(true, false, false);
        window_.SetListEditingEnabled(true);
        window_.runProgress()->Finish();
        window_.collectionPage()->model()->SetPaused(false);
        break;
    }
  });
}

void GuiRunHost::ShowWhatAStopKept() {
  // No package was written: a row must not say 已写入, and one the stop cut
  // short is simply waiting again.
  ItemListModel* model = window_.collectionPage()->model();
  int kept = 0;
  for (int row = 0; row < model->rowCount(); ++row) {
    const QString status = model->Status(row);
    if (status == QStringLiteral("已写入")) {
      model->SetStatus(row, QStringLiteral("已保存到续传记录"));
      ++kept;
    } else if (status == QStringLiteral("生成中")) {
      model->SetStatus(row, QStringLiteral("待生成"));
    }
  }
  if (kept == 0) return;
  window_.AppendLog(Q(LogTimeText()) +
                    QStringLiteral("  已完成的 %1 个宝贝保存在续传记录中：保存位置不变，再点“生成数据包”"
                                   "接着生成，它们不再下载\r\n")
                        .arg(kept));
}

void GuiRunHost::SetPauseCaption(bool showsContinue) {
  Post([this, showsContinue] {
    if (!showsContinue) window_.Control(QStringLiteral("skipBlockedButton"))->hide();
    if (auto* pause =
            qobject_cast<QAbstractButton*>(window_.Control(QStringLiteral("pauseButton"))))
      pause->setText(showsContinue ? QStringLiteral("继续") : QStringLiteral("暂停"));
    // The caption outlives a stopped run; the pause shows only while one runs.
    const bool running = window_.runProgress()->active();
    window_.runProgress()->SetPaused(showsContinue && running);
    window_.collectionPage()->model()->SetPaused(showsContinue && running);
  });
}

void GuiRunHost::RunEnded(const RunTotals& totals) {
  Post([this, totals] {
    lastTotals_ = totals;
    // The hidden button's handler opens the completion window; queued, so the
    // ending worker does not wait for the window.
    if (auto* openCompletion = qobject_cast<QAbstractButton*>(
            window_.Control(QStringLiteral("openCompletionWindowButton"))))
      QMetaObject::invokeMethod(openCompletion, &QAbstractButton::click, Qt::QueuedConnection);
  });
}

void GuiRunHost::SetRowStatus(int index, RowStatus status, const std::string& reason) {
  Post([this, index, status, reason] {
    QString text;
    switch (status) {
      case RowStatus::Pending:
        text = QStringLiteral("待生成");
        break;
      case RowStatus::Working:
        text = QStringLiteral("生成中");
        break;
      case RowStatus::Written:
        text = QStringLiteral("已写入");
        break;
      case RowStatus::Failed:
        text = QStringLiteral("失败：") + Q(reason);
        break;
      case RowStatus::Skipped:
        text = QStringLiteral("已跳过：") + Q(reason);
        break;
    }
    window_.collectionPage()->model()->SetStatus(index, text);
  });
}

VerificationBrowser* GuiRunHost::verificationBrowser() const { return browser_.data(); }

void GuiRunHost::PageBlocked(const std::string& url, int handOffs) {
  Post([this, url, handOffs] {
    window_.Control(QStringLiteral("skipBlockedButton"))->show();
    // An item that keeps meeting the check would hold the run for ever: the
    // way past it is offered before the browser again.
    constexpr int kHandOffsBeforeOffer = 3;
    if (handOffs >= kHandOffsBeforeOffer &&
        Seams().choose(&window_,
                       QStringLiteral("这个宝贝已经第 %1 次遇到阿里验证页面：\n%2\n\n"
                                      "跳过此宝贝：记为失败（验证未通过，已跳过），留在列表中，"
                                      "生成接着进行；\n再验证一次：在浏览器中再完成一次验证。")
                           .arg(handOffs)
                           .arg(Q(url)),
                       QStringLiteral("提示"),
                       {QStringLiteral("跳过此宝贝"), QStringLiteral("再验证一次")}) == 0) {
      if (skip_) skip_();
      return;
    }
    const QUrl address(Q(url));
    if (browser_) {
      browser_->Open(address);
    } else {
      browser_ = new VerificationBrowser(address, &window_);
      browser_->setAttribute(Qt::WA_DeleteOnClose);
      browser_->OfferSkip();
      // Shown, not run modally: the window stays usable and the queued calls
      // after this one are not held up.
      connect(browser_, &QDialog::finished, this, [this](int result) {
        const auto& then = result == VerificationBrowser::kSkipped ? skip_ : checkPassed_;
        if (then) then();
      });
    }
    browser_->show();
    browser_->raise();
    browser_->activateWindow();
  });
}

void GuiRunHost::CloseVerificationBrowser() {
  if (!browser_) return;
  browser_->disconnect(this);
  browser_->close();
}

}  // namespace plexomar::ui
