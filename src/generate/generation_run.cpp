#include "generate/generation_run.h"

#include <condition_variable>
#include <filesystem>
#include <map>
#include <system_error>

#include "generate/hyperlink_step.h"
#include "generate/item_pipeline.h"
#include "generate/package_location.h"
#include "generate/package_writer.h"
#include "generate/progress_log.h"
#include "generate/run_journal.h"
#include "web/cancel_token.h"
#include "web/text_utils.h"
#include "web/time_text.h"

namespace plexomar {

// Everything one run owns. Workers hold it by shared_ptr, so a stopped run's
// workers keep their own state alive while they unwind and a new run starts
// with a fresh one.
struct GenerationRun::Run final : RunHost {
  Run(RunHost& host, const InstallSettings& install) : host(host), install(install) {}

  RunHost& host;
  const InstallSettings install;
  ItemPipeline pipeline;
  PackageFormat format = PackageFormat::TaobaoCsv;
  std::string packagePath;
  PackagePathPieces pieces;
  std::vector<ItemRow> rows;  // the list as it was at the start, empty ids removed
  int total = 0;

  std::atomic<int> nextRow{0};
  std::atomic<int> finishedItems{0};
  std::atomic<int> finishedWorkers{0};
  PackageText package;
  RunCounters counters;  // failures written once by the ending worker
  std::unique_ptr<RunJournal> journal;           // null: none could be kept
  std::vector<std::string> keys;                 // journal key of each row
  std::map<std::string, std::string> journaled;  // key -> record of an earlier run
  CancelToken cancel;
  std::shared_ptr<std::mutex> optionsLock;

  // Pause and stop. `stopped` only changes inside host.Exclusive, so a call
  // forwarded through Exclusive that still sees it false cannot overlap a Stop.
  std::mutex stateMutex;
  std::condition_variable stateChanged;
  bool paused = false;
  std::atomic<bool> stopped{false};
  std::atomic<bool> ended{false};
  RunTotals totals;

  bool Checkpoint() {
    std::unique_lock lock(stateMutex);
    stateChanged.wait(lock, [&] { return !paused || stopped.load(); });
    return !stopped.load();
  }
  void SetPaused(bool value) {
    {
      std::lock_guard lock(stateMutex);
      paused = value;
    }
    stateChanged.notify_all();
  }
  void Stop() {
    {
      std::lock_guard lock(stateMutex);
      stopped = true;
    }
    cancel.Cancel();
    stateChanged.notify_all();
  }

  // The host as the workers of this run see it: silent once the run is stopped.
  template <typename Fn>
  void Forward(Fn&& fn) {
    if (stopped) return;
    host.Exclusive([&] {
      if (!stopped) fn();
    });
  }
  void AppendProgress(const std::string& line) override {
    Forward([&] { host.AppendProgress(line); });
  }
  AppSettings LiveSettings() override { return host.LiveSettings(); }
  ItemRow ReadRow(int index) override {
    return index >= 0 && index < static_cast<int>(rows.size()) ? rows[index] : ItemRow{};
  }
  void SelectRow(int index) override {
    Forward([&] { host.SelectRow(index); });
  }
  void ProcessEvents() override {
    if (!stopped) host.ProcessEvents();
  }
  void Exclusive(const std::function<void()>& fn) override { host.Exclusive(fn); }
  int RowCount() override { return total; }
  void ShowMessage(const std::string& text, const std::string& title) override {
    Forward([&] { host.ShowMessage(text, title); });
  }
};

GenerationRun::GenerationRun(RunHost& host, InstallSettings install, ItemPipeline pipeline)
    : host_(host),
      install_(std::move(install)),
      pipeline_(pipeline ? std::move(pipeline) : ItemPipeline(RunItemPipeline)),
      optionsLock_(std::make_shared<std::mutex>()) {}

GenerationRun::~GenerationRun() {
  StopRun();
  WaitForWorkers();
}

bool GenerationRun::IsActive() const { return current_ && !current_->stopped && !current_->ended; }

RunTotals GenerationRun::LastTotals() const { return current_ ? current_->totals : RunTotals{}; }

GenerationRun::StartResult GenerationRun::StartRun() {
  StartResult result = StartResult::Started;
  host_.Exclusive([&] {
    if (IsActive()) {
      result = StartResult::AlreadyRunning;
      return;
    }
    if (host_.RowCount() <= 0) {
      host_.ShowMessage(kEmptyListMessage, kMessageTitle);
      result = StartResult::EmptyList;
      return;
    }
    const AppSettings settings = host_.LiveSettings();
    std::string path = host_.PackagePathText();
    if (path.empty()) {
      path = DefaultPackagePath(settings.packageFormat, std::stoll(UnixTimestamp(true)));
      host_.SetPackagePathText(path);
    }
    host_.OfferSignIn();
    const int rowCount = host_.RowCount();
    if (rowCount > kMaxRunRows) {
      host_.ShowMessage(kTooManyRowsMessage, kMessageTitle);
      result = StartResult::TooManyRows;
      return;
    }

    auto run = std::make_shared<Run>(host_, install_);
    run->pipeline = pipeline_;
    run->format = settings.packageFormat;
    run->packagePath = path;
    run->pieces = SplitPackagePath(path);
    run->optionsLock = optionsLock_;
    std::vector<int> emptyIds;
    for (int i = 0; i < rowCount; ++i) {
      ItemRow row = host_.ReadRow(i);
      if (row.id.empty())
        emptyIds.push_back(i);
      else
        run->rows.push_back(std::move(row));
    }
    if (!emptyIds.empty()) host_.RemoveRows(emptyIds);
    run->total = static_cast<int>(run->rows.size());
    run->totals.total = run->total;
    run->totals.packagePath = path;
    host_.AppendProgress(ProgressLog::EmptyIdsRemoved(run->total));
    host_.ShowItemCount(run->total);

    std::error_code ec;
    std::filesystem::create_directories(PathFromUtf8(run->pieces.ImageFolder()), ec);
    OpenJournal(*run);

    JoinFinishedWorkers();
    current_ = run;
    for (int k = 1; k <= kRunWorkers; ++k) {
      auto done = std::make_shared<std::atomic<bool>>(false);
      workers_.push_back({done, std::thread([run, k, done] {
                            RunWorker(run, k);
                            done->store(true);
                          })});
    }
    host_.SetRunButtons(RunButtons::Running);
  });
  return result;
}

void GenerationRun::TogglePause() {
  host_.Exclusive([&] {
    pauseShowsContinue_ = !pauseShowsContinue_;
    if (current_) current_->SetPaused(pauseShowsContinue_);
    host_.SetPauseCaption(pauseShowsContinue_);
  });
}

void GenerationRun::StopRun() {
  host_.Exclusive([&] {
    if (!IsActive()) return;
    current_->Stop();
    host_.SetRunButtons(RunButtons::Stopped);
  });
}

void GenerationRun::OpenJournal(Run& run) {
  std::vector<std::string> ids;
  for (const auto& row : run.rows) ids.push_back(row.id);
  run.keys = RunJournal::ItemKeys(ids);
  RunJournal::Opened opened = RunJournal::Open(
      run.packagePath, PathFromUtf8(run.pieces.ImageFolder()), run.format, run.keys, freshStart_);
  freshStart_ = false;
  run.journal = std::move(opened.journal);
  run.journaled = std::move(opened.finished);
  for (const auto& note : opened.notes) host_.AppendProgress(LogTimeText() + note + "\r\n");
}

void GenerationRun::JoinFinishedWorkers() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

bool GenerationRun::WaitForWorkers(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    JoinFinishedWorkers();
    if (workers_.empty()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    host_.ProcessEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void GenerationRun::RunWorker(std::shared_ptr<Run> run, int k) {
  int lastRow = 0;
  while (run->Checkpoint()) {
    const int m = ++run->nextRow;
    if (m > run->total) break;
    const ItemRow& row = run->rows[m - 1];
    run->AppendProgress(ProgressLog::ItemClaimed(k, m, run->total, row.name));

    ItemContext ctx;
    ctx.thread = k;
    ctx.row = m;
    ctx.total = run->total;
    ctx.itemId = row.id;
    ctx.name = row.name;
    ctx.format = run->format;
    ctx.imageFolder = PathFromUtf8(run->pieces.ImageFolder());
    ctx.host = run.get();
    ctx.install = &run->install;
    ctx.cancel = &run->cancel;
    ctx.optionsLock = run->optionsLock.get();
    ctx.checkpoint = [r = run.get()] { return r->Checkpoint(); };
    ctx.package = &run->package;
    const std::string& key = run->keys[m - 1];
    if (auto done = run->journaled.find(key); done != run->journaled.end()) {
      // Finished by an earlier run of this package: its record and pictures stand.
      run->package.AppendRecord(done->second);
      run->SelectRow(m - 1);
      run->AppendProgress(LogTimeText() + "线程：" + std::to_string(k) + "  第：" +
                          std::to_string(m) + "/" + std::to_string(run->total) +
                          " 个宝贝 上次已完成，不再重新下载\r\n");
    } else {
      run->pipeline(ctx);
      if (run->journal && !ctx.writtenRecord.empty())
        run->journal->Record(key, ctx.writtenRecord, ctx.savedPictures);
    }

    lastRow = m;
    run->AppendProgress(ProgressLog::ItemFinished(k, m, run->total));
    const int finished = ++run->finishedItems;
    run->Forward([&] { run->host.ShowProgress(finished, run->total); });
  }
  if (++run->finishedWorkers == kRunWorkers) EndRun(*run, k, lastRow);
}

void GenerationRun::EndRun(Run& run, int k, int m) {
  if (!run.Checkpoint()) return;
  run.counters.successes = run.package.Successes();
  run.counters.failures = run.total - run.counters.successes;
  run.totals.successes = run.counters.successes;
  run.totals.failures = run.counters.failures;

  ProcessHyperlinks(run.package.Text(), run);
  if (!run.Checkpoint()) return;
  run.AppendProgress(
      ProgressLog::WritingFile(k, m, run.total, run.counters.successes, run.counters.failures));
  run.totals.packageWritten = WritePackage(run.package.Text(), run.format, run.packagePath, run);
  if (run.totals.packageWritten && run.journal) run.journal->Remove();
  if (!run.totals.packageWritten)
    run.ShowMessage("数据包文件无法写入，请检查保存位置：\r\n" + run.packagePath, kMessageTitle);
  if (!run.Checkpoint()) return;

  run.Forward([&] {
    run.ended = true;
    RunHost& host = run.host;
    host.AppendProgress(ProgressLog::PackageLocation(run.packagePath));
    host.SetPackagePathText("");
    // Without a package on disk the written items exist nowhere else: their
    // rows stay so that the user can run them again.
    if (run.totals.packageWritten) host.RemoveSelectedRows();
    host.RunEnded(run.totals);
    host.SetRunButtons(RunButtons::Ended);
  });
}

}  // namespace plexomar
