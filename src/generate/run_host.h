#pragma once
// What a generation run needs from its front end (the window or the CLI).
// Workers call these from their own threads; an implementation makes each
// call safe from any thread (the Qt one queues it for the GUI thread and
// returns at once).
// The order in which a run makes these calls is written down at the top of
// generate/generation_run.h.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/app_settings.h"
#include "model/item_row.h"

namespace plexomar {

/// The button and list states a run moves the window through.
enum class RunButtons {
  Running,  // "开始" off; pause and stop on; the list and its editing buttons off
  Stopped,  // "开始" on; pause and stop off; the list stays off until a run ends
  Ended,    // "开始" on; pause and stop off; the list and its buttons on again
};

/// The figures of a finished run, for the completion window and the CLI summary.
/// One package file a run wrote (or tried to).
struct PackageTotals {
  std::string path;
  int records = 0;
  bool written = false;
};

struct RunTotals {
  int total = 0;
  int successes = 0;
  int failures = 0;
  /// Items a filter of the seller's rules skipped: neither written nor failed.
  int skipped = 0;
  std::string packagePath;  // the first package's
  /// True when every package was written.
  bool packageWritten = false;
  /// Every package of the run, the first first; more than one when the run
  /// had more rows than one package holds.
  std::vector<PackageTotals> packages;
  /// Why no package was written ("" when it was, or when nothing was tried).
  std::string packageProblem;
  /// Failed items counted by their reason, in the order the reasons first came.
  std::vector<std::pair<std::string, int>> failureReasons;
  /// Written items that went in but not whole, counted by what they lost.
  std::vector<std::pair<std::string, int>> warnings;
};

/// Where one row of the list stands in a run (the list's status column).
enum class RowStatus {
  Pending,  // "待生成"
  Working,  // "生成中"
  Written,  // "已写入"
  Failed,   // "失败：" + reason
  Skipped,  // "已跳过：" + the rule that skipped it
};

class RunHost {
 public:
  virtual ~RunHost() = default;
  /// Appends one whole progress line (ending with "\r\n") to the log.
  virtual void AppendProgress(const std::string& line) = 0;
  /// The settings as the settings page holds them right now; a run reads
  /// them once, at its start, and its steps see that snapshot.
  virtual AppSettings LiveSettings() = 0;
  /// Row `index` (0-based) of the item list.
  virtual ItemRow ReadRow(int index) = 0;
  /// Adds row `index` (0-based) to the selection: the row of a written item.
  virtual void SelectRow(int index) = 0;
  /// Lets the front end process pending events (a no-op where there are none).
  virtual void ProcessEvents() = 0;

  // Added for the run controller. Defaults suit a host without a window.

  /// Runs `fn` so that it does not interleave with the host's own calls into the
  /// run controller (StartRun, TogglePause, StopRun): on the GUI thread for the
  /// window, under the host's lock for the CLI. `fn` may call the host again.
  virtual void Exclusive(const std::function<void()>& fn) { fn(); }
  /// Number of rows in the item list.
  virtual int RowCount() { return 0; }
  /// Removes the rows at the given 0-based indexes and updates the count label.
  virtual void RemoveRows(const std::vector<int>& indexes) { (void)indexes; }
  /// Removes every selected row and updates the count label.
  virtual void RemoveSelectedRows() {}
  /// Shows a message box (or its text where there is no window) and returns when it is closed.
  virtual void ShowMessage(const std::string& text, const std::string& title) {
    (void)text;
    (void)title;
  }
  /// The path box's text, or "" while it shows its hint.
  virtual std::string PackagePathText() { return {}; }
  /// Writes a path into the path box, or puts the hint back for "".
  virtual void SetPackagePathText(const std::string& path) { (void)path; }
  /// The one-time sign-in prompt before a run: when the "only once" box is not
  /// ticked, shows the notice, ticks the box and opens the sign-in window
  /// modally, returning when it is closed. Hosts without a browser skip it.
  virtual void OfferSignIn() {}
  /// Shows the run's item count beside "宝贝数：".
  virtual void ShowItemCount(int total) { (void)total; }
  /// Moves the buttons and the list into the state of the run.
  virtual void SetRunButtons(RunButtons state) { (void)state; }
  /// The pause button's caption: "继续" when true, "暂停" when false.
  virtual void SetPauseCaption(bool showsContinue) { (void)showsContinue; }
  /// The run has ended (never after a Stop): opens the completion window.
  virtual void RunEnded(const RunTotals& totals) { (void)totals; }
  /// Row `index` (0-based, as the run read the list) moved to `status`;
  /// `reason` says why for RowStatus::Failed and RowStatus::Skipped.
  virtual void SetRowStatus(int index, RowStatus status, const std::string& reason) {
    (void)index;
    (void)status;
    (void)reason;
  }
  /// `finished` of `total` items are done (written, failed or skipped): the progress bar.
  virtual void ShowProgress(int finished, int total) {
    (void)finished;
    (void)total;
  }
  /// The run paused itself because `url` answered with the marketplace's
  /// verification page; handOffs counts the times this run held the same item
  /// there (1 the first time). The window lets the user pass the check there
  /// and then resumes the run, or gives the item up (SkipBlockedItem); a
  /// host without a browser ends the run instead.
  virtual void PageBlocked(const std::string& url, int handOffs) {
    (void)url;
    (void)handOffs;
  }
};

}  // namespace plexomar
