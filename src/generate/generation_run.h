#pragma once
// The generation run: every row of the item list becomes one record of a
// data package, worked on by five worker threads.
//
// Contract with the front end (RunHost)
// -------------------------------------
// StartRun, TogglePause and StopRun are called by the front end on its own
// thread (the GUI thread, or the CLI's main thread under its lock); they never
// wait for a worker or a request.
//
// StartRun makes these calls, in this order, and returns at the first message:
//   RowCount            -> 0 rows: ShowMessage(empty list), StartResult::EmptyList
//   LiveSettings        -> a seller's rule refused at load (SellerRules::refused):
//                          ShowMessage(naming each), StartResult::RulesRefused
//   PackagePathText     -> "" (hint shown): SetPackagePathText(new default path)
//   OfferSignIn         (the one-time sign-in prompt; modal in the window)
//   the package path    -> no folder, not writable, too little room (PackagePathProblem):
//                          ShowMessage(path and why), StartResult::PackagePathUnusable
//   the package path's lock (package_lock.h) -> held by another run:
//                          ShowMessage(kPackageBusyMessage), StartResult::PackageBusy
//                          (with SetKeepExistingPackage, a package file already
//                          there: StartResult::PackageExists, no message)
//   ReadRow for every row; more than kMaxPackageRecords rows with an id: the
//   lock (and the check for a file there) of each further package path
//   (NAME_2, NAME_3 …, PartPackagePath), refused as above before any row changes;
//   RemoveRows(rows without an id) when there are any
//   AppendProgress(the count line, and the split line for several packages),
//   ShowItemCount(total), SetRowStatus(Pending)
//   for every row, then the image folder is created, five workers start,
//   SetRunButtons(Running). The first worker opens the run journal beside
//   each package (AppendProgress for each of its notes: items continued, a
//   journal that did not match or was damaged) before any worker claims a row.
//
// Packages: rows 1–1000 go to the first package, 1001–2000 to NAME_2, and so
// on; each package is written whole at the run's end, with its own line.
// A package that could not be written keeps its rows in the list (and its
// journal); those of the packages written leave it.
//
// Settings: StartRun reads LiveSettings once; the run's steps see that
// snapshot (their LiveSettings never reaches the host), and the journal
// records what of it shapes a record.
//
// Journal (run_journal.h): each written item is journaled as it finishes; a
// row the journal already holds is not fetched again, its record goes into the
// package as it was. The package written at the end removes the journal; a
// stopped or killed run leaves it for the next run of that package path.
//
// Items overlap: a worker runs an item's marketplace part (item_pipeline.h:
// the page, then the category, each request to the item's hosts after the one
// before, while the description's text, asked for on the picture thread the
// moment the page names it, comes from its own host), hands its description
// and main images to the picture thread and claims its next row while they
// come. The items it left stay open: between the
// requests of the next item (at each of its checkpoints) the worker handles
// the answers in, and the open item is finished on that worker once its last
// picture has its outcome: the description rewritten in page order, the main
// images, AppendRecord and its journal row queued; once the journal has the
// row on the disk, the "下载完成" line and ShowProgress (so an item the log
// calls done is never fetched again after a kill).
// A worker holds at most kOpenItemsPerWorker items (the one it asks the
// marketplace for and two open) and kSettlingItemsPerWorker finished ones
// waiting for their row: before it claims another it waits for the oldest
// one's pictures, and when no row is left it finishes what it holds before
// it counts as done. An item's own lines keep their order; lines of a
// worker's items may interleave. Pause holds open items as well (no
// picture is started while paused). An item open when the run stops is left
// unwritten and is not journaled, so the next run of the package fetches it
// again; one open when the run ends at a block is left Pending like the
// items in flight. Its pictures already stored stay.
//
// While running, workers call AppendProgress, SelectRow and ShowMessage from
// their threads, each through Exclusive, so it never interleaves with
// StartRun/TogglePause/StopRun; ProcessEvents is called directly (off the
// host's thread it may do nothing). LiveSettings is read once, by StartRun:
// the run works under that copy to its end, except that a journal continued
// under its own record settings (SetOtherSettings) brings those, before any
// worker claims a row (its "规则：" lines follow the journal's note). Lines arrive
// whole, in the order each worker writes them; lines of different workers
// interleave. Rows are read once, at the start: workers never call ReadRow.
// Each item moves its row to Working when claimed, then to Written, or to
// Failed with the reason that its "下载失败，未写入，原因：" line names (one line per
// failed item, and no "下载完成" line after it), or to Skipped with the seller's filter that its
// "已跳过：" line names, and ShowProgress counts it. The seller's rules are read once, at the start
// (AppendProgress of one "规则：" line per rule in force, after the count line).
//
// The worker that finishes last ends the run, exactly once per run, in this
// order: link processing (its two lines for each package with link work), the counts
// by reason (when any item failed), the "跳过 n 个" line (when a filter skipped
// any), the "正在写文件" line, each package file
// (its success or failure line; when it could not be written the "未生成数据包"
// line and ShowMessage naming the path), the location line of each written
// package; then, only when every file was written, SetPackagePathText("")
// (the hint again); RemoveRows(the rows of the items in written packages) —
// the other rows and the chosen path stay so that the user can run them
// again; RunEnded(totals, with totals.packages) (the
// completion window; it must not wait for the window), SetRunButtons(Ended).
// totals.successes + totals.failures + totals.skipped == totals.total, and the counts of
// totals.failureReasons add up to totals.failures.
//
// Verification page: an item whose page (or description) answers with the
// marketplace's verification page pauses the run as TogglePause does (caption
// "继续", every worker holds at its next checkpoint), writes the "遇到阿里验证页面"
// line and calls PageBlocked(url, handOffs) once per pause, handOffs counting
// the times this run held that item there. Continue (TogglePause or Resume)
// tries that item again from its start; SkipBlockedItem gives it up (Failed,
// "验证未通过，已跳过") and continues, the other held items trying again. A host without a browser
// calls EndAtBlock instead: items in flight are left Pending (not failed), items never claimed
// count under "未生成（在验证页面处停止）", and the run ends as above with the package of what was
// written.
//
// Pause: TogglePause writes its line while a run is active ("生成已暂停…" or
// "继续生成"), flips the caption (SetPauseCaption) and holds every worker
// at its next checkpoint (before and after each pipeline step and request);
// a request in flight finishes first. Nothing is lost: Continue resumes where
// each worker stopped. The caption belongs to the window, not to the run: after
// Stop while paused it still reads "继续", and the first press after the next
// Start only turns it back to "暂停".
//
// Stop: StopRun returns at once. It cancels every request of the run (each
// request carries the run's CancelToken), releases paused workers, writes the
// "生成已停止" line and calls SetRunButtons(Stopped); WorkersLeft tells the
// front end when the old workers are gone. From then on no call of that run reaches the host:
// no line, no selection, no end of run, no package file. Old workers unwind
// on their own, touching only their own run's state, so StartRun works again
// at once and the new run never sees the old one. Images already stored stay.
//
// The controller and its host must outlive the workers: the destructor stops
// the run and waits for every worker, letting the host process its events
// (so workers waiting on the GUI thread can finish).

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/install_settings.h"
#include "generate/item_context.h"
#include "generate/open_item.h"
#include "generate/run_host.h"
#include "generate/run_journal.h"

namespace plexomar {

/// Successes and failures of a run; failures are worked out once, at its end.
struct RunCounters {
  int successes = 0;
  int failures = 0;
};

/// The messages and limits of a start.
inline constexpr int kRunWorkers = 5;
/// Items one worker holds at once: the one it asks the marketplace for and
/// the two before it, whose pictures are still coming (an item's pictures
/// take longer than its requests to the marketplace: two of them keep the
/// marketplace's pace).
inline constexpr std::size_t kOpenItemsPerWorker = 3;
/// Items of a worker, besides those, that are finished and only wait for
/// their journal row to be on the disk before they are reported.
inline constexpr std::size_t kSettlingItemsPerWorker = 4;
/// Records of one package file: a longer run writes NAME_2, NAME_3 … beside
/// NAME, each with its own image folder.
inline constexpr int kMaxPackageRecords = 1000;
inline constexpr const char* kEmptyListMessage =
    "请先粘贴待采集的宝贝链接在地址栏，并点添加到列表后，再点生成数据包！";
inline constexpr const char* kMessageTitle = "提示";
inline constexpr const char* kPackageBusyMessage =
    "另一个生成正在写这个数据包，请等它结束，或点‘更改’另选保存位置：\r\n";

class GenerationRun {
 public:
  enum class StartResult {
    Started,
    EmptyList,
    AlreadyRunning,
    PackagePathUnusable,
    PackageBusy,
    PackageExists,
    RulesRefused
  };
  /// The whole of an item at once.
  using ItemPipeline = std::function<void(ItemContext&)>;
  /// An item's marketplace part; what it returns (null: nothing) finishes the
  /// item while the worker goes on (item_pipeline.h).
  using ItemStart = std::function<std::unique_ptr<OpenItem>(ItemContext&)>;

  /// pipeline: the per-item work; empty means the real pipeline (StartItem).
  explicit GenerationRun(RunHost& host, InstallSettings install = {}, ItemPipeline pipeline = {});
  GenerationRun(RunHost& host, InstallSettings install, ItemStart start);
  ~GenerationRun();
  GenerationRun(const GenerationRun&) = delete;
  GenerationRun& operator=(const GenerationRun&) = delete;

  StartResult StartRun();
  /// The next StartRun starts over instead of continuing the package path's journal.
  void SetFreshStart(bool fresh) { freshStart_ = fresh; }
  /// What the next StartRun does with a journal written under other record
  /// settings (RunJournal::RecordSettingsOf): set it aside (the default), or
  /// continue it under its own settings for the whole run.
  void SetOtherSettings(RunJournal::OtherSettings choice) { otherSettings_ = choice; }
  /// A front end that saves its list to a file after the run ends keeps the
  /// journal (and the package path's lock) until it has: it calls
  /// FinishPackage once the list is safe, so a kill in between loses nothing.
  void SetListSavedAfterRun(bool saved) { listSavedAfterRun_ = saved; }
  /// The next StartRun refuses a package path whose file exists (looked at
  /// while the path is held, so a run that ended a moment ago is seen).
  void SetKeepExistingPackage(bool keep) { keepExistingPackage_ = keep; }
  /// The next StartRun only reads its items (a check of their source): no
  /// package path is asked for or held, no journal, no package file; the run
  /// ends with RunEnded (packageWritten false). Items count as written when
  /// the item part sets ctx.written.
  void SetCheckOnly(bool check) { checkOnly_ = check; }
  /// Where the runs remember the items they write (source_store.h); empty:
  /// they do not.
  void SetSourceStore(std::filesystem::path store) { sourceStore_ = std::move(store); }
  /// Removes the ended run's journal and lets go of its package path.
  void FinishPackage();
  void TogglePause();
  void StopRun();
  /// Continues a paused run (as the "继续" press); nothing when it is not paused.
  void Resume();
  /// "跳过此宝贝": the item the last PageBlocked named is given up (it fails
  /// as "验证未通过，已跳过", its row stays) and the run continues; nothing
  /// when the run is not held at a verification page.
  void SkipBlockedItem();
  /// Ends a run held at a verification page without waiting for the user (a
  /// front end without a browser): items in flight are left unwritten, the
  /// package of the written ones is written and the run ends as usual.
  void EndAtBlock();

  /// True from a start until its run ends or is stopped.
  bool IsActive() const;
  /// The figures of the last run that ended (or was started), for the completion window.
  RunTotals LastTotals() const;
  /// Waits until every worker thread of every run has left, letting the host
  /// process its events meanwhile; false when the limit passed first.
  bool WaitForWorkers(std::chrono::milliseconds limit = std::chrono::hours(1));
  /// True when no worker of any run is left (joins those that finished); never waits.
  bool WorkersLeft();

  struct Run;  // the state of one run; workers hold it, never the controller

 private:
  struct Worker {
    std::shared_ptr<std::atomic<bool>> done;
    std::thread thread;
  };
  class WorkerItems;  // one worker's open items (generation_run.cpp)
  void JoinFinishedWorkers();
  static void RunWorker(std::shared_ptr<Run> run, int worker);
  /// Reports how the item ended; false when it was left unfinished for a later run.
  static bool ReportItem(Run& run, ItemContext& ctx);
  static void EndRun(Run& run, int worker, int lastRow);
  /// Every package of the run with its line; the totals say which were written.
  static void WritePackages(Run& run);
  /// Locks path's image folder for the run and adds its package; false (with
  /// result and the host told) when another run holds it or, when asked to
  /// keep files, a package is already there.
  bool TakePackagePath(Run& run, const std::string& path, StartResult& result);
  static void OpenJournal(Run& run);
  static void Remember(Run& run, SourceSnapshot snapshot, const std::string& packagePath);

  RunHost& host_;
  InstallSettings install_;
  ItemStart start_;
  std::shared_ptr<CategoryLatches> categoryLatches_;
  std::shared_ptr<std::mutex> journalLock_;
  std::shared_ptr<Run> current_;
  std::vector<Worker> workers_;  // of the current and of stopped runs
  // The pause button's caption state; a run that pauses itself at a
  // verification page sets it too, so the next press continues.
  std::shared_ptr<bool> pauseShowsContinue_;
  bool freshStart_ = false;
  RunJournal::OtherSettings otherSettings_ = RunJournal::OtherSettings::StartOver;
  bool listSavedAfterRun_ = false;
  bool keepExistingPackage_ = false;
  bool checkOnly_ = false;
  std::filesystem::path sourceStore_;
};

}  // namespace plexomar
