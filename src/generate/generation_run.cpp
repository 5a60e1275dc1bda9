#include "generate/generation_run.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "generate/category_props.h"
#include "generate/failure_reason.h"
#include "generate/hyperlink_step.h"
#include "generate/item_pipeline.h"
#include "generate/package_check.h"
#include "generate/package_location.h"
#include "generate/package_lock.h"
#include "generate/package_writer.h"
#include "generate/picture_downloads.h"
#include "generate/picture_pool.h"
#include "generate/progress_log.h"
#include "generate/record_row.h"
#include "generate/run_journal.h"
#include "generate/item_page_step.h"
#include "generate/source_store.h"
#include "model/file_bytes.h"
#include "web/cancel_token.h"
#include "web/text_utils.h"
#include "web/time_text.h"

namespace plexomar {

// One package of a run: the run's rows from firstRow on, at most
// kMaxPackageRecords of them, with its own file, image folder, lock and journal.
struct RunPackage {
  std::string path;
  PackagePathPieces pieces;
  int firstRow = 0;  // 0-based, among the run's rows
  int rows = 0;
  PackageText text;
  std::unique_ptr<PackageLock> lock;             // released on the host's thread only
  std::unique_ptr<RunJournal> journal;           // null: none could be kept
  std::vector<std::string> keys;                 // journal key of each of its rows
  std::map<std::string, std::string> journaled;  // key -> record row of an earlier run
  bool whole = true;  // its records read back from the disk whole at the run's end
  bool written = false;
};

// Everything one run owns. Workers hold it by shared_ptr, so a stopped run's
// workers keep their own state alive while they unwind and a new run starts
// with a fresh one.
struct GenerationRun::Run final : RunHost {
  Run(RunHost& host, const InstallSettings& install) : host(host), install(install) {}

  RunHost& host;
  const InstallSettings install;
  ItemStart start;
  PackageFormat format = PackageFormat::TaobaoCsv;
  // As the front end held them at the start, with the record settings of the
  // journal when the run continues one under them: a run never mixes two.
  AppSettings settings;
  std::string packagePath;    // the first package's; the others are named after it
  std::vector<ItemRow> rows;  // the list as it was at the start, empty ids removed
  int total = 0;
  // A package per kMaxPackageRecords rows, in the list's order.
  std::vector<std::unique_ptr<RunPackage>> packages;
  RunPackage& PackageOf(int row) {
    return *packages[static_cast<std::size_t>(row / kMaxPackageRecords)];
  }

  std::atomic<int> nextRow{0};
  std::atomic<int> finishedItems{0};
  std::atomic<int> finishedWorkers{0};
  RunCounters counters;  // failures written once by the ending worker
  bool listSavedAfterRun = false;
  std::once_flag journalOpened;  // by the first worker, off the host's thread
  bool freshJournal = false;
  RunJournal::OtherSettings otherSettings = RunJournal::OtherSettings::StartOver;
  std::shared_ptr<std::mutex> journalLock;  // one run at a time opens a journal
  CancelToken cancel;
  std::shared_ptr<CategoryLatches> categoryLatches;
  PictureCache pictureCache;
  PictureFetcher pictureFetcher;  // after the cache: its thread ends first
  PicturePool picturePool;        // beside the fetcher; its threads end before it

  // Pause and stop. `stopped` only changes inside host.Exclusive, so a call
  // forwarded through Exclusive that still sees it false cannot overlap a Stop.
  std::mutex stateMutex;
  std::condition_variable stateChanged;
  bool paused = false;
  std::atomic<bool> stopped{false};
  std::atomic<bool> ended{false};
  RunTotals totals;
  // Ended at a verification page by a host without a browser: workers leave
  // their items unwritten (not failed) and the run ends with what it has.
  std::atomic<bool> ending{false};
  bool blockReported = false;  // this pause's PageBlocked went out (under stateMutex)
  int reportedRow = 0;         // the item that PageBlocked named (under stateMutex)
  std::map<int, int> handOffs;  // row -> times held at a verification page (under stateMutex)
  std::set<int> givenUp;        // rows the user skipped at the check (under stateMutex)
  // The controller's caption state, read and written only inside host.Exclusive.
  std::shared_ptr<bool> pauseShowsContinue;

  RunNotices notices;
  RunAnswers answers;      // the same for every item asking
  std::mutex resultMutex;  // guards the two below
  FailureReason::Tally tally;
  FailureReason::Tally warningTally;  // what written items lack, told while the run goes
  int skipped = 0;
  std::vector<int> writtenRows;  // 0-based, as the run read the list
  bool checkOnly = false;                   // reads its items, writes no package
  std::unique_ptr<SourceRecorder> sources;  // null: written items are not remembered

  // A worker's checkpoint: waits while paused; false once the item must be left.
  bool Checkpoint() {
    std::unique_lock lock(stateMutex);
    stateChanged.wait(lock, [&] { return !paused || stopped.load() || ending.load(); });
    return !stopped.load() && !ending.load();
  }
  // The ending worker's checkpoint: an ending run still writes its package.
  bool Alive() {
    std::unique_lock lock(stateMutex);
    stateChanged.wait(lock, [&] { return !paused || stopped.load() || ending.load(); });
    return !stopped.load();
  }
  // The worker met the verification page at url: every worker holds at its
  // next checkpoint and the host hears of it once per pause. False when the
  // run is stopping or ending anyway (the item is not tried again).
  bool Block(int worker, int row, const std::string& url) {
    bool report = false;
    int times = 0;
    {
      std::lock_guard lock(stateMutex);
      if (stopped || ending) return false;
      paused = true;
      report = !blockReported;
      blockReported = true;
      times = ++handOffs[row];
      if (report) reportedRow = row;
    }
    if (report) {
      Forward([&] {
        host.AppendProgress(ProgressLog::RunBlocked(worker, row, total, url));
        *pauseShowsContinue = true;
        host.SetPauseCaption(true);
        host.PageBlocked(url, times);
      });
    }
    return true;
  }
  // The item held at the check that PageBlocked named is to be given up;
  // false when the run is not held at one.
  bool GiveUpReported() {
    std::lock_guard lock(stateMutex);
    if (!paused || !blockReported || reportedRow == 0) return false;
    givenUp.insert(reportedRow);
    return true;
  }
  bool TakeGivenUp(int row) {
    std::lock_guard lock(stateMutex);
    return givenUp.erase(row) > 0;
  }
  void SetPaused(bool value) {
    {
      std::lock_guard lock(stateMutex);
      paused = value;
      if (!value) blockReported = false;
    }
    // Pictures already handed to the fetcher wait too.
    pictureFetcher.Hold(value);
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
  void EndEarly() {
    {
      std::lock_guard lock(stateMutex);
      ending = true;
    }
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
  AppSettings LiveSettings() override { return settings; }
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
    : GenerationRun(host, std::move(install),
                    pipeline ? ItemStart([pipeline = std::move(pipeline)](ItemContext& ctx) {
                      pipeline(ctx);
                      return std::unique_ptr<OpenItem>();
                    })
                             : ItemStart(StartItem)) {}

GenerationRun::GenerationRun(RunHost& host, InstallSettings install, ItemStart start)
    : host_(host),
      install_(std::move(install)),
      start_(std::move(start)),
      categoryLatches_(std::make_shared<CategoryLatches>()),
      journalLock_(std::make_shared<std::mutex>()),
      pauseShowsContinue_(std::make_shared<bool>(false)) {}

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
    // A rule out of range is off; a run under the others would list what
    // the seller did not ask for.
    if (!settings.rules.refused.empty()) {
      std::string names;
      for (const std::string& refused : settings.rules.refused) names += "\r\n" + refused;
      host_.ShowMessage("规则的值超出范围，请在“规则”页改正后再生成：" + names, kMessageTitle);
      result = StartResult::RulesRefused;
      return;
    }
    // A check reads its items and writes nothing: it has no package path.
    std::string path = checkOnly_ ? std::string() : host_.PackagePathText();
    if (path.empty() && !checkOnly_) {
      path = DefaultPackagePath(settings.packageFormat, std::stoll(UnixTimestamp(true)));
      host_.SetPackagePathText(path);
    }
    host_.OfferSignIn();
    const int rowCount = host_.RowCount();
    std::string problem =
        checkOnly_ ? std::string() : PackagePathProblem(path, PackageSizeEstimate(rowCount));
    if (problem.empty() && !checkOnly_ && settings.downloadDescriptionImages)
      problem = DescriptionPathProblem(path, settings.packageFormat);
    if (!problem.empty()) {
      host_.ShowMessage(
          "数据包无法保存到这个位置，请用“更改”另选保存位置：\r\n" + path + "\r\n" + problem,
          kMessageTitle);
      result = StartResult::PackagePathUnusable;
      return;
    }

    // A run of this process that was stopped or ended has no more claim on
    // its paths; its unwinding workers no longer write to the journals.
    if (current_)
      for (auto& package : current_->packages) package->lock.reset();
    auto run = std::make_shared<Run>(host_, install_);
    if (!TakePackagePath(*run, path, result)) return;

    run->start = start_;
    run->format = settings.packageFormat;
    run->settings = settings;
    run->packagePath = path;
    run->categoryLatches = categoryLatches_;
    run->pauseShowsContinue = pauseShowsContinue_;
    run->listSavedAfterRun = listSavedAfterRun_;
    run->checkOnly = checkOnly_;
    if (!checkOnly_ && !sourceStore_.empty())
      run->sources = std::make_unique<SourceRecorder>(sourceStore_);
    std::vector<int> emptyIds;
    for (int i = 0; i < rowCount; ++i) {
      ItemRow row = host_.ReadRow(i);
      if (row.id.empty())
        emptyIds.push_back(i);
      else
        run->rows.push_back(std::move(row));
    }
    // More rows than one package holds: NAME_2, NAME_3 … beside the first.
    const int packages = std::max<int>(
        1, (static_cast<int>(run->rows.size()) + kMaxPackageRecords - 1) / kMaxPackageRecords);
    for (int part = 2; part <= packages; ++part) {
      const std::string partPath = PartPackagePath(path, part);
      if (const std::string link = PackageLinkProblem(partPath); !link.empty()) {
        host_.ShowMessage(
            "数据包无法保存到这个位置，请用“更改”另选保存位置：\r\n" + partPath + "\r\n" + link,
            kMessageTitle);
        result = StartResult::PackagePathUnusable;
        return;
      }
      if (!TakePackagePath(*run, partPath, result)) return;
    }
    for (int part = 0; part < packages; ++part) {
      RunPackage& package = *run->packages[static_cast<std::size_t>(part)];
      package.firstRow = part * kMaxPackageRecords;
      package.rows =
          std::min<int>(kMaxPackageRecords, static_cast<int>(run->rows.size()) - package.firstRow);
    }
    if (!emptyIds.empty()) host_.RemoveRows(emptyIds);
    run->total = static_cast<int>(run->rows.size());
    run->totals.total = run->total;
    run->totals.packagePath = path;
    host_.AppendProgress(ProgressLog::EmptyIdsRemoved(run->total));
    if (packages > 1)
      host_.AppendProgress(ProgressLog::PackagesSplit(packages, kMaxPackageRecords));
    for (const std::string& rule : DescribeSellerRules(run->settings.rules))
      host_.AppendProgress(ProgressLog::RuleInForce(rule));
    host_.ShowItemCount(run->total);
    for (int i = 0; i < run->total; ++i) host_.SetRowStatus(i, RowStatus::Pending, "");

    run->freshJournal = std::exchange(freshStart_, false);
    run->otherSettings = std::exchange(otherSettings_, RunJournal::OtherSettings::StartOver);
    run->journalLock = journalLock_;

    JoinFinishedWorkers();
    current_ = run;
    for (int worker = 1; worker <= kRunWorkers; ++worker) {
      auto done = std::make_shared<std::atomic<bool>>(false);
      workers_.push_back({done, std::thread([run, worker, done] {
                            std::call_once(run->journalOpened, [&] { OpenJournal(*run); });
                            RunWorker(run, worker);
                            done->store(true);
                          })});
    }
    host_.SetRunButtons(RunButtons::Running);
  });
  return result;
}

void GenerationRun::TogglePause() {
  host_.Exclusive([&] {
    bool& showsContinue = *pauseShowsContinue_;
    showsContinue = !showsContinue;
    if (IsActive())
      host_.AppendProgress(showsContinue ? ProgressLog::RunPaused() : ProgressLog::RunContinued());
    if (current_) current_->SetPaused(showsContinue);
    host_.SetPauseCaption(showsContinue);
  });
}

void GenerationRun::Resume() {
  host_.Exclusive([&] {
    if (IsActive() && *pauseShowsContinue_) TogglePause();
  });
}

void GenerationRun::SkipBlockedItem() {
  host_.Exclusive([&] {
    if (IsActive() && current_->GiveUpReported() && *pauseShowsContinue_) TogglePause();
  });
}

void GenerationRun::EndAtBlock() {
  host_.Exclusive([&] {
    if (IsActive()) current_->EndEarly();
  });
}

void GenerationRun::StopRun() {
  host_.Exclusive([&] {
    if (!IsActive()) return;
    current_->Stop();
    host_.AppendProgress(ProgressLog::RunStopped());
    host_.SetRunButtons(RunButtons::Stopped);
  });
}

bool GenerationRun::TakePackagePath(Run& run, const std::string& path, StartResult& result) {
  // A check's packages are its rows' places in memory: no file, folder or lock.
  if (checkOnly_) {
    run.packages.push_back(std::make_unique<RunPackage>());
    return true;
  }
  PackageLock::Taken taken = PackageLock::Take(PathFromUtf8(SplitPackagePath(path).ImageFolder()));
  if (taken.outcome == PackageLock::Outcome::Busy) {
    host_.ShowMessage(kPackageBusyMessage + path, kMessageTitle);
    result = StartResult::PackageBusy;
    return false;
  }
  // Held now: a temporary package file beside it is a dead run's, never a live one's.
  RemoveLeftoverTemporaries(PathFromUtf8(path));
  std::error_code exists;
  if (keepExistingPackage_ && std::filesystem::exists(PathFromUtf8(path), exists) &&
      !RunJournal::WrotePackage(path)) {
    result = StartResult::PackageExists;
    return false;
  }
  auto package = std::make_unique<RunPackage>();
  package->path = path;
  package->pieces = SplitPackagePath(path);
  // Its records wait beside the package, in a folder checked for room.
  std::filesystem::path folder = PathFromUtf8(path).parent_path();
  package->text.KeepOnDisk(folder.empty() ? std::filesystem::path(".") : folder);
  // A folder that cannot be locked (a file system without locks) does not
  // stop the run; it only goes without the guard.
  package->lock = std::move(taken.lock);
  run.packages.push_back(std::move(package));
  return true;
}

void GenerationRun::FinishPackage() {
  host_.Exclusive([&] {
    if (!current_ || !current_->ended) return;
    for (auto& package : current_->packages) {
      if (package->journal && package->written) package->journal->Remove();
      package->lock.reset();
    }
  });
}

bool GenerationRun::WorkersLeft() {
  JoinFinishedWorkers();
  return workers_.empty();
}

void GenerationRun::OpenJournal(Run& run) {
  // A stopped run of this path may still be opening its journal: the new
  // run's opens after it, and a run stopped before opening keeps none.
  std::lock_guard lock(*run.journalLock);
  for (auto& package : run.packages) {
    if (run.stopped) return;
    std::vector<std::string> ids;
    for (int i = 0; i < package->rows; ++i) ids.push_back(run.rows[package->firstRow + i].id);
    package->keys = RunJournal::ItemKeys(ids);
    if (run.checkOnly) continue;
    // A journal continued under its own record settings gives them to the
    // run (below): the packages after it are opened under those.
    RunJournal::Opened opened = RunJournal::Open(
        package->path, PathFromUtf8(package->pieces.ImageFolder()), run.format, package->keys,
        RunJournal::RecordSettingsOf(run.settings), run.freshJournal, run.otherSettings);
    package->journal = std::move(opened.journal);
    package->journaled = std::move(opened.finished);
    for (const auto& note : opened.notes) run.AppendProgress(LogTimeText() + note + "\r\n");
    // Every worker waits for this before its first row: none has read the settings yet.
    if (!opened.keptSettings) continue;
    run.settings = RunJournal::WithRecordSettings(run.settings, *opened.keptSettings);
    for (const std::string& rule : DescribeSellerRules(run.settings.rules))
      run.AppendProgress(ProgressLog::RuleInForce(rule));
  }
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

// An item a worker has claimed and not yet reported. Kept in one place from
// claim to report: its pictures' answers refer to its context.
struct ClaimedItem {
  int row = 0;  // 1-based
  RunPackage* package = nullptr;  // the one its row goes to
  ItemContext ctx;
  std::unique_ptr<PictureDownloads> pictures;
  std::unique_ptr<OpenItem> finish;  // its finish part, while its pictures come
  // Once the finish part is done: where its journal row is queued (0: it has
  // none). The item is reported when the row is on the disk, so that an item
  // the log calls done is never fetched again after a kill.
  std::optional<std::uint64_t> journalRow;
};

// One worker's items: the one whose marketplace part runs and, beside it, at
// most kOpenItemsPerWorker - 1 more whose pictures are still coming. The
// older ones are driven at every checkpoint of the newest, so their pictures
// go on while the marketplace is asked for the next item, and each is
// reported once it is finished and its journal row is on the disk.
class GenerationRun::WorkerItems {
 public:
  WorkerItems(Run& run, int worker) : run_(run), worker_(worker) {}

  // Finishes open items until at most `fetching` of them wait for pictures
  // and at most `settling` only for their journal row.
  void Drain(std::size_t fetching, std::size_t settling) {
    for (;;) {
      ClaimedItem* oldestFetching = nullptr;
      ClaimedItem* oldestSettling = nullptr;
      std::size_t fetchingNow = 0;
      for (const auto& item : open_) {
        ClaimedItem*& oldest = item->finish ? oldestFetching : oldestSettling;
        if (!oldest) oldest = item.get();
        fetchingNow += item->finish ? 1 : 0;
      }
      if (fetchingNow > fetching)
        oldestFetching->finish->AwaitAnswer();
      else if (open_.size() - fetchingNow > settling)
        oldestSettling->package->journal->AwaitWritten(*oldestSettling->journalRow,
                                                       std::chrono::milliseconds(50));
      else
        return;
      Advance();
    }
  }

  // The marketplace part of the row, then its finish part as far as it goes.
  void Start(int rowNumber) {
    auto item = std::make_unique<ClaimedItem>();
    item->row = rowNumber;
    item->package = &run_.PackageOf(rowNumber - 1);
    RunPackage& package = *item->package;
    const std::string& key = package.keys[rowNumber - 1 - package.firstRow];
    const ItemRow& row = run_.rows[rowNumber - 1];
    run_.AppendProgress(ProgressLog::ItemClaimed(worker_, rowNumber, run_.total, row.name));
    run_.Forward([&] { run_.host.SetRowStatus(rowNumber - 1, RowStatus::Working, ""); });
    if (auto done = package.journaled.find(key); done != package.journaled.end()) {
      // Finished by an earlier run of this package: its record and pictures stand.
      ItemContext& ctx = item->ctx;
      ctx.thread = worker_;
      ctx.row = rowNumber;
      ctx.total = run_.total;
      // The journal took only rows that read back as records.
      ItemRecord record = ReadRecordRow(done->second).value_or(ItemRecord{});
      const std::vector<RecordWarning> lost = RecordWarningsOf(record, run_.format);
      package.text.AppendRecord(std::move(record), lost);
      ctx.written = true;
      run_.SelectRow(rowNumber - 1);
      run_.AppendProgress(ProgressLog::ItemFromJournal(worker_, rowNumber, run_.total));
      return Report(*item);
    }
    // A verification page holds the run; once the user has passed the check
    // the item starts over, so it is neither written nor failed before that.
    // The user may give it up instead: it fails and the run goes on.
    for (;;) {
      Prepare(*item, row);
      item->finish = run_.start(item->ctx);
      if (item->finish || item->ctx.blockedUrl.empty() ||
          !run_.Block(worker_, rowNumber, item->ctx.blockedUrl) || !run_.Checkpoint())
        break;
      if (run_.TakeGivenUp(rowNumber)) {
        item->ctx.blockedUrl.clear();
        item->ctx.failureReason = FailureReason::kCheckNotPassed;
        break;
      }
    }
    if ((item->finish && !item->finish->Advance()) || !Settled(*item)) {
      open_.push_back(std::move(item));
      return;
    }
    Report(*item);
  }

  int LastRow() const { return lastRow_; }

 private:
  void Prepare(ClaimedItem& item, const ItemRow& row) {
    item.finish.reset();
    item.pictures = std::make_unique<PictureDownloads>(&run_.pictureFetcher, &run_.pictureCache,
                                                       run_.install.picturesInFlight,
                                                       &run_.picturePool, run_.settings.pictures);
    ItemContext& ctx = item.ctx;
    ctx = ItemContext{};
    ctx.thread = worker_;
    ctx.row = item.row;
    ctx.total = run_.total;
    ctx.itemId = row.id;
    ctx.name = row.name;
    ctx.format = run_.format;
    ctx.imageFolder = PathFromUtf8(item.package->pieces.ImageFolder());
    ctx.host = &run_;
    ctx.install = &run_.install;
    ctx.cancel = &run_.cancel;
    ctx.categoryLatches = run_.categoryLatches.get();
    ctx.checkpoint = [this] { return Checkpoint(); };
    ctx.package = &item.package->text;
    ctx.notices = &run_.notices;
    ctx.runAnswers = &run_.answers;
    ctx.rules = &run_.settings.rules;
    ctx.pictures = item.pictures.get();
    ctx.fetcher = &run_.pictureFetcher;
  }

  // Every item's checkpoint: the run's, and a turn for the open items.
  bool Checkpoint() {
    if (!run_.Checkpoint()) return false;
    Advance();
    return true;
  }

  // Drives the open items; reports those that are finished. Not again from
  // inside itself: an open item's own checkpoints come here too.
  void Advance() {
    if (advancing_) return;
    advancing_ = true;
    for (auto it = open_.begin(); it != open_.end();) {
      ClaimedItem& open = **it;
      if ((open.finish && !open.finish->Advance()) || !Settled(open)) {
        ++it;
        continue;
      }
      std::unique_ptr<ClaimedItem> item = std::move(*it);
      it = open_.erase(it);
      Report(*item);
    }
    advancing_ = false;
  }

  // The item's finish part is done: its journal row is queued the first
  // time. True once the row is written (or there is none).
  bool Settled(ClaimedItem& item) {
    if (!item.journalRow) {
      item.finish.reset();
      item.pictures.reset();  // no picture of it is asked for any more
      ItemContext& ctx = item.ctx;
      ctx.pictures = nullptr;
      // An item that a Stop cut short may hold answers its cancelled requests
      // never gave: only items finished before any Stop are kept for a later run.
      item.journalRow = 0;
      RunPackage& package = *item.package;
      if (package.journal && !ctx.journalRow.empty() && !run_.cancel.IsCancelled())
        item.journalRow = package.journal->Record(package.keys[item.row - 1 - package.firstRow],
                                                  ctx.journalRow, ctx.savedPictures);
    }
    return *item.journalRow == 0 || item.package->journal->Written(*item.journalRow);
  }

  void Report(ClaimedItem& item) {
    ItemContext& ctx = item.ctx;
    lastRow_ = item.row;
    if (!ReportItem(run_, ctx)) return;  // left for a later run: not finished
    // A failed or skipped item has had its own line: "下载完成" only for what was written.
    if (ctx.written) run_.AppendProgress(ProgressLog::ItemFinished(worker_, item.row, run_.total));
    const int finished = ++run_.finishedItems;
    run_.Forward([&] { run_.host.ShowProgress(finished, run_.total); });
  }

  Run& run_;
  const int worker_;
  std::deque<std::unique_ptr<ClaimedItem>> open_;  // oldest first
  bool advancing_ = false;
  int lastRow_ = 0;
};

void GenerationRun::RunWorker(std::shared_ptr<Run> run, int worker) {
  WorkerItems items(*run, worker);
  for (;;) {
    items.Drain(kOpenItemsPerWorker - 1, kSettlingItemsPerWorker);
    if (!run->Checkpoint()) break;
    const int rowNumber = ++run->nextRow;
    if (rowNumber > run->total) break;
    items.Start(rowNumber);
  }
  // Stopped or ending, the open items leave at their next look at the run.
  items.Drain(0, 0);
  if (++run->finishedWorkers == kRunWorkers) EndRun(*run, worker, items.LastRow());
}

bool GenerationRun::ReportItem(Run& run, ItemContext& ctx) {
  if (run.stopped) return true;  // nothing of a stopped run reaches the host
  const int index = ctx.row - 1;
  if (ctx.written) {
    {
      std::lock_guard lock(run.resultMutex);
      run.writtenRows.push_back(index);
      for (const std::string& warning : ctx.warnings) run.warningTally.Add(warning);
    }
    if (run.sources && !ctx.source.offerId.empty())
      Remember(run, std::move(ctx.source), run.PackageOf(index).path);
    run.Forward([&] { run.host.SetRowStatus(index, RowStatus::Written, ""); });
    return true;
  }
  if (!ctx.skipRule.empty()) {
    {
      std::lock_guard lock(run.resultMutex);
      ++run.skipped;
    }
    run.AppendProgress(ProgressLog::ItemSkipped(ctx.thread, ctx.row, ctx.total, ctx.skipRule));
    run.Forward([&] { run.host.SetRowStatus(index, RowStatus::Skipped, ctx.skipRule); });
    return true;
  }
  // Left part-way (or held at a verification page) because the run ends at a
  // block: not tried to the end, so not a failure of the item.
  if (run.ending && (ctx.failureReason.empty() || !ctx.blockedUrl.empty())) {
    run.Forward([&] { run.host.SetRowStatus(index, RowStatus::Pending, ""); });
    return false;
  }
  const std::string reason =
      ctx.failureReason.empty() ? std::string(FailureReason::kUnknown) : ctx.failureReason;
  {
    std::lock_guard lock(run.resultMutex);
    run.tally.Add(reason);
  }
  run.AppendProgress(ProgressLog::ItemFailed(ctx.thread, ctx.row, ctx.total, reason));
  run.Forward([&] { run.host.SetRowStatus(index, RowStatus::Failed, reason); });
  return true;
}

void GenerationRun::Remember(Run& run, SourceSnapshot snapshot, const std::string& packagePath) {
  snapshot.address = ItemDetailUrl(run.install.itemDetail, snapshot.offerId);
  snapshot.address = snapshot.address.substr(0, snapshot.address.find('?'));
  snapshot.checkedAt = std::stoll(UnixTimestamp(true));
  snapshot.packagePath = packagePath;
  snapshot.format = run.format;
  snapshot.rules = RulesInForceText(run.settings.rules);
  run.sources->Remember(std::move(snapshot));
}

void GenerationRun::EndRun(Run& run, int worker, int lastRow) {
  if (!run.Alive()) return;
  if (run.checkOnly) {
    {
      std::lock_guard lock(run.resultMutex);
      run.totals.successes = static_cast<int>(run.writtenRows.size());
      run.totals.failureReasons = run.tally.Counts();
    }
    run.totals.failures = run.total - run.totals.successes;
    run.Forward([&] {
      run.ended = true;
      run.host.RunEnded(run.totals);
      run.host.SetRunButtons(RunButtons::Ended);
    });
    return;
  }
  run.counters.successes = 0;
  for (const auto& package : run.packages) run.counters.successes += package->text.Successes();
  {
    std::lock_guard lock(run.resultMutex);
    run.totals.skipped = run.skipped;
  }
  // Skipped items were not tried to the end: they count as neither.
  run.counters.failures = run.total - run.counters.successes - run.totals.skipped;
  run.totals.successes = run.counters.successes;
  run.totals.failures = run.counters.failures;
  {
    std::lock_guard lock(run.resultMutex);
    int failed = 0;
    for (const auto& [reason, count] : run.tally.Counts()) failed += count;
    // Items a block left untried count under a reason of their own, so the
    // reasons still add up to the failures.
    run.tally.Add(FailureReason::kNotTried, run.counters.failures - failed);
    run.totals.failureReasons = run.tally.Counts();
  }

  // One package's records in memory at a time: they wait on disk before and after.
  for (auto& package : run.packages) {
    package->whole = package->text.Load();
    ProcessHyperlinks(package->text.Records(), run.format, run);
    package->text.Unload();
  }
  if (!run.Alive()) return;
  if (!run.totals.failureReasons.empty()) {
    // The host's lock is never taken under the result lock: a worker's
    // forwarded call holds them the other way round.
    std::string counts;
    {
      std::lock_guard lock(run.resultMutex);
      counts = run.tally.Text();
    }
    run.AppendProgress(ProgressLog::FailureCounts(counts));
  }
  if (run.totals.skipped > 0) run.AppendProgress(ProgressLog::SkippedCount(run.totals.skipped));
  run.AppendProgress(ProgressLog::WritingFile(worker, lastRow, run.total, run.counters.successes,
                                              run.counters.failures));
  WritePackages(run);
  if (!run.Alive()) return;

  run.Forward([&] {
    run.ended = true;
    RunHost& host = run.host;
    for (const auto& package : run.packages)
      if (package->written || run.packages.size() == 1)
        host.AppendProgress(ProgressLog::PackageLocation(package->path));
    // Without a package on disk the written items exist nowhere else: their
    // rows stay, and so does the chosen path, so that the user can run them
    // again. Only written items leave the list, whatever the user selected.
    if (run.totals.packageWritten) host.SetPackagePathText("");
    std::vector<int> written;
    {
      std::lock_guard lock(run.resultMutex);
      for (int row : run.writtenRows)
        if (run.PackageOf(row).written) written.push_back(row);
    }
    std::sort(written.begin(), written.end());
    if (!written.empty()) host.RemoveRows(written);
    // Only now that the list no longer holds the written rows may a
    // journal go: a kill before this point still finds every item in it.
    for (auto& package : run.packages) {
      if (run.listSavedAfterRun && package->written) continue;  // FinishPackage
      if (package->written && package->journal) package->journal->Remove();
      package->lock.reset();
    }
    host.RunEnded(run.totals);
    host.SetRunButtons(RunButtons::Ended);
  });
}

void GenerationRun::WritePackages(Run& run) {
  run.totals.packageWritten = true;
  std::map<RecordWarning, int> lost;  // over every package written
  for (auto& package : run.packages) {
    package->whole = package->text.Load() && package->whole;
    std::vector<ItemRecord>& records = package->text.Records();
    const std::string bytes = PackageFileBytes(records, run.format);
    std::vector<ItemRecord>().swap(records);
    if (package->whole) {
      // Noted before the file replaces anything: a kill after it still lets
      // the same run tell its own package from a file of the user's.
      if (package->journal) package->journal->NotePackage(Md5HexOfBytes(bytes));
      package->written = WritePackageBytes(bytes, package->path, run);
    } else {
      // Records that could not be read back are still in the journal: the
      // next run of the list writes them.
      run.AppendProgress(ProgressLog::FileWriteFailed(package->path));
    }
    run.totals.packages.push_back({package->path, package->text.Successes(), package->written});
    if (!package->written) {
      run.totals.packageWritten = false;
      const std::string problem = "文件无法写入：" + package->path;
      run.totals.packageProblem += (run.totals.packageProblem.empty() ? "" : "；") + problem;
      run.AppendProgress(ProgressLog::NoPackage(problem));
      run.ShowMessage("数据包文件无法写入，请检查保存位置：\r\n" + package->path, kMessageTitle);
      continue;
    }
    for (const auto& [warning, count] : package->text.Warnings()) lost[warning] += count;
  }
  run.totals.warnings = RecordWarningTexts(lost);
  if (!run.totals.packageWritten) return;
  // What written items lack that no package line shows: requests that failed.
  std::lock_guard lock(run.resultMutex);
  for (const auto& counted : run.warningTally.Counts()) run.totals.warnings.push_back(counted);
}

}  // namespace plexomar
