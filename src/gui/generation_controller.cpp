#include "gui/generation_controller.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QStatusBar>
#include <QTimer>
#include <filesystem>

#include "generate/package_location.h"
#include "generate/run_journal.h"
#include "generate/source_store.h"
#include "gui/completion_window.h"
#include "gui/gui_run_host.h"
#include "gui/main_window.h"
#include "gui/ui_seams.h"

namespace plexomar::ui {

GenerationController::GenerationController(MainWindow& window, QObject* parent)
    : QObject(parent),
      window_(window),
      host_(std::make_unique<GuiRunHost>(window)),
      run_(std::make_unique<GenerationRun>(*host_, window.installSettings())) {
  connect(&window, &MainWindow::StartClicked, this, [this] {
    // The last action's complaint must not stand beside this run.
    window_.statusBar()->clearMessage();
    OfferToContinue();
    if (MayWritePackage()) run_->StartRun();
  });
  connect(&window, &MainWindow::PauseClicked, this, [this] { run_->TogglePause(); });
  connect(&window, &MainWindow::StopClicked, this, [this] {
    run_->StopRun();
    WhenWorkersLeft();
  });
  // The user closed the verification browser: the check is taken as passed.
  host_->SetCheckPassedHandler([this] { run_->Resume(); });
  // Or gave the blocked item up, there or with the run row's button.
  auto skip = [this] {
    run_->SkipBlockedItem();
    host_->CloseVerificationBrowser();
  };
  host_->SetSkipHandler(skip);
  connect(qobject_cast<QAbstractButton*>(window.Control(QStringLiteral("skipBlockedButton"))),
          &QAbstractButton::clicked, this, skip);
  // The journal goes only once the list without the written rows is on
  // disk: a kill before that finds every written item still in the journal.
  run_->SetListSavedAfterRun(true);
  // Written items are remembered for the check of their source (货源监控).
  run_->SetSourceStore(SourceStore::DefaultPath());
  connect(&window, &MainWindow::OpenCompletionWindowClicked, this, [this] {
    if (window_.SaveKeptList()) run_->FinishPackage();
    ShowCompletionWindow(host_->LastTotals(), &window_);
  });
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
          [this] { run_->StopRun(); });
}

void GenerationController::WhenWorkersLeft() {
  // The stopped run's workers unwind on their own; once they are gone the list
  // is the user's again (unless a new run has started meanwhile).
  auto* poll = new QTimer(this);
  connect(poll, &QTimer::timeout, this, [this, poll] {
    if (run_->IsActive()) {
      poll->deleteLater();
      return;
    }
    if (!run_->WorkersLeft()) return;
    poll->deleteLater();
    window_.SetListEditingEnabled(true);
  });
  poll->start(50);
}

// A stopped, closed or killed run left its journal beside its package: the
// user may take it up again, and then the run writes into that package.
void GenerationController::OfferToContinue() {
  if (run_->IsActive()) return;
  const std::string current = host_->PackagePathText();
  const std::filesystem::path folder = current.empty()
                                           ? DefaultPackageFolder()
                                           : PathFromUtf8(SplitPackagePath(current).outputFolder);
  const std::vector<std::string> unfinished = RunJournal::UnfinishedPackages(folder);
  if (unfinished.empty()) return;
  // Says which package and what each answer does, so that 否 loses nothing by surprise.
  const QString question =
      QStringLiteral("继续上次未完成的数据包？\n%1\n\n"
                     "是：用这个保存位置接着生成，已完成的宝贝不再下载。\n"
                     "否：不接着生成；这次用这个保存位置生成时从头开始。")
          .arg(QString::fromStdString(unfinished.front()));
  if (Seams().ask(&window_, question, QStringLiteral("提示"))) {
    host_->SetPackagePathText(unfinished.front());
    AskAboutOtherSettings(unfinished.front());
  } else if (current == unfinished.front()) {
    run_->SetFreshStart(true);
  }
}

// A package begun under other settings (description pictures, the rules…)
// would hold records of two kinds: the user says which settings hold.
void GenerationController::AskAboutOtherSettings(const std::string& packagePath) {
  const auto stored = RunJournal::StoredSettings(packagePath);
  if (!stored) return;
  const auto differing =
      RunJournal::DifferingSettings(*stored, RunJournal::RecordSettingsOf(host_->LiveSettings()));
  if (differing.empty()) return;
  const QString question =
      QStringLiteral("上次未完成的数据包是在不同的设置下生成的（%1）。\n\n"
                     "是：照当时的设置接着生成，整个数据包前后一致。\n"
                     "否：按现在的设置从头开始；上次的记录另存一旁，不会删除。")
          .arg(QString::fromStdString(RunJournal::JoinedCaptions(differing)));
  run_->SetOtherSettings(Seams().ask(&window_, question, QStringLiteral("提示"))
                             ? RunJournal::OtherSettings::KeepOld
                             : RunJournal::OtherSettings::StartOver);
}

// The path box keeps the last package's path: a run into it would replace
// that package, so the user chooses.
bool GenerationController::MayWritePackage() {
  if (run_->IsActive() || window_.RowCount() == 0) return true;  // the run refuses anyway
  const std::string path = host_->PackagePathText();
  std::error_code error;
  if (path.empty() || !std::filesystem::is_regular_file(PathFromUtf8(path), error)) return true;
  const std::string next = NextFreePackagePath(path);
  const int answer = Seams().choose(
      &window_,
      QStringLiteral(
          "这个保存位置已经有数据包：\n%1\n\n新文件名：另存为 %2\n覆盖：新的数据包代替原来的")
          .arg(QString::fromStdString(path), QString::fromStdString(next)),
      QStringLiteral("提示"), {QStringLiteral("新文件名"), QStringLiteral("覆盖")});
  if (answer == 0) host_->SetPackagePathText(next);
  return answer >= 0;
}

GenerationController::~GenerationController() {
  // Stops and waits while letting the window answer the workers' calls.
  run_.reset();
}

}  // namespace plexomar::ui
