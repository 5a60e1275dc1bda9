#pragma once
// The command line's front end of a run (generate, and watch's check of the
// source): rows in memory, progress lines to stdout, messages to stderr, and
// Ctrl-C noted for the main thread.

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "generate/run_host.h"

namespace plexomar::cli {

/// Lines as a terminal wants them: LF line ends, one at the end.
std::string ForTerminal(std::string_view text);

/// Ctrl-C from now on only sets the flag Interrupted() reads (cleared here);
/// returns the handler to put back.
using InterruptHandler = void (*)(int);
InterruptHandler CatchInterrupt();
bool Interrupted();

// The command line's front end: the list lives in memory, lines go to stdout
// as whole lines under one lock, messages to stderr. The lock is recursive
// because the run controller's calls made under Exclusive call back in.
class CliRunHost final : public RunHost {
 public:
  // origins: each row's index among the rows of the list file.
  CliRunHost(std::vector<ItemRow> rows, std::vector<std::size_t> origins, AppSettings settings,
             std::string path)
      : rows_(std::move(rows)),
        origins_(std::move(origins)),
        settings_(std::move(settings)),
        path_(std::move(path)) {}

  // A terminal shows each line as it comes; into a file or a pipe the lines
  // go in blocks, at least once a second (WaitForEnd looks), so that a long
  // run is not a write call per line.
  void AppendProgress(const std::string& line) override {
    std::lock_guard lock(mutex_);
    if (quiet_) return;
    std::cout << ForTerminal(line);
    if (terminal_) std::cout.flush();
  }
  /// The run's progress lines are not printed (a check prints its own).
  void SetQuiet(bool quiet) {
    std::lock_guard lock(mutex_);
    quiet_ = quiet;
  }
  AppSettings LiveSettings() override {
    std::lock_guard lock(mutex_);
    return settings_;
  }
  ItemRow ReadRow(int index) override {
    std::lock_guard lock(mutex_);
    return index >= 0 && index < static_cast<int>(rows_.size()) ? rows_[index] : ItemRow{};
  }
  void SelectRow(int index) override {
    std::lock_guard lock(mutex_);
    selected_.insert(index);
  }
  void ProcessEvents() override {}
  void Exclusive(const std::function<void()>& fn) override {
    std::lock_guard lock(mutex_);
    fn();
  }
  int RowCount() override {
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows_.size());
  }
  void RemoveRows(const std::vector<int>& indexes) override {
    std::lock_guard lock(mutex_);
    Remove(std::set<int>(indexes.begin(), indexes.end()));
  }
  void RemoveSelectedRows() override {
    std::lock_guard lock(mutex_);
    Remove(selected_);
    selected_.clear();
  }
  void ShowMessage(const std::string& text, const std::string& title) override {
    std::lock_guard lock(mutex_);
    const std::string shown = ForTerminal(text);
    std::cerr << title << ": " << shown << (shown.empty() || shown.back() != '\n' ? "\n" : "")
              << std::flush;
  }
  std::string PackagePathText() override {
    std::lock_guard lock(mutex_);
    return path_;
  }
  void SetPackagePathText(const std::string& path) override {
    std::lock_guard lock(mutex_);
    if (!path.empty()) path_ = path;  // the CLI keeps the run's path for its summary
  }
  void RunEnded(const RunTotals& totals) override {
    std::lock_guard lock(mutex_);
    std::cout.flush();
    totals_ = totals;
    ended_ = true;
    changed_.notify_all();
  }
  // Without a browser the check cannot be passed here: the main thread ends
  // the run (EndAtBlock) so that what was written is kept.
  void PageBlocked(const std::string& url, int /*handOffs*/) override {
    std::lock_guard lock(mutex_);
    if (blockedUrl_.empty()) blockedUrl_ = url;
    changed_.notify_all();
  }

  enum class Wait { Ended, Interrupted, Blocked };
  /// Waits for the end of the run, Ctrl-C, or the first verification page.
  Wait WaitForEnd() {
    std::unique_lock lock(mutex_);
    auto flushed = std::chrono::steady_clock::now();
    while (!ended_) {
      if (std::chrono::steady_clock::now() - flushed >= kFlushEvery) {
        std::cout.flush();
        flushed = std::chrono::steady_clock::now();
      }
      // What the run wrote comes before what the caller writes next.
      if (Interrupted()) {
        std::cout.flush();
        return Wait::Interrupted;
      }
      if (!blockedUrl_.empty() && !blockSeen_) {
        blockSeen_ = true;
        std::cout.flush();
        return Wait::Blocked;
      }
      changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
    return Wait::Ended;
  }
  std::string BlockedUrl() {
    std::lock_guard lock(mutex_);
    return blockedUrl_;
  }
  RunTotals Totals() {
    std::lock_guard lock(mutex_);
    return totals_;
  }
  std::vector<ItemRow> Rows() {
    std::lock_guard lock(mutex_);
    return rows_;
  }
  /// The list-file indexes of the rows still in the list.
  std::vector<std::size_t> Origins() {
    std::lock_guard lock(mutex_);
    return origins_;
  }

 private:
  void Remove(const std::set<int>& indexes) {
    std::vector<ItemRow> kept;
    std::vector<std::size_t> keptOrigins;
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
      if (indexes.count(i)) continue;
      kept.push_back(std::move(rows_[i]));
      keptOrigins.push_back(origins_[i]);
    }
    rows_ = std::move(kept);
    origins_ = std::move(keptOrigins);
  }

  static constexpr auto kFlushEvery = std::chrono::milliseconds(500);
  const bool terminal_ = isatty(STDOUT_FILENO) == 1;
  bool quiet_ = false;
  std::recursive_mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<ItemRow> rows_;
  std::vector<std::size_t> origins_;
  std::set<int> selected_;
  AppSettings settings_;
  std::string path_;
  RunTotals totals_;
  bool ended_ = false;
  std::string blockedUrl_;
  bool blockSeen_ = false;
};

}  // namespace plexomar::cli
