/*
 * Feeds a run from rows, settings and a path fixed at construction, and blocks the calling thread
 * in WaitForEnd until RunEnded hands over the totals.
 */
#pragma once
// A headless front end for the benchmarks that drive a whole run: it keeps
// only what the figures need (the count of progress lines, the totals).

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "generate/run_host.h"

namespace plexomar {

class BenchHost : public RunHost {
 public:
  BenchHost(std::vector<ItemRow> rows, AppSettings settings, std::string path)
      : rows_(std::move(rows)), settings_(std::move(settings)), path_(std::move(path)) {}
  void AppendProgress(const std::string&) override {
    std::lock_guard lock(mutex_);
    ++lines_;
  }
  AppSettings LiveSettings() override { return settings_; }
  // An index outside the rows throws std::out_of_range; rows_ never changes after construction, so
  // no lock is taken.
  ItemRow ReadRow(int index) override { return rows_.at(index); }
  void SelectRow(int) override {}
  void ProcessEvents() override {}
  // Holds the lock that AppendProgress and RunEnded also take; because it is recursive, fn may
  // call either on the same thread.
  void Exclusive(const std::function<void()>& fn) override {
    std::lock_guard lock(mutex_);
    fn();
  }
  int RowCount() override { return static_cast<int>(rows_.size()); }
  std::string PackagePathText() override { return path_; }
  void RunEnded(const RunTotals& totals) override {
    std::lock_guard lock(mutex_);
    totals_ = totals;
    ended_ = true;
    changed_.notify_all();
  }
  RunTotals WaitForEnd() {
    std::unique_lock lock(mutex_);
    // The predicate covers an end reported before the wait began. ended_ is never reset, so a host
    // serves one run.
    changed_.wait(lock, [&] { return ended_; });
    return totals_;
  }
  long lines() const { return lines_; }

 private:
  std::recursive_mutex mutex_;
  // The _any form is needed because std::condition_variable waits only on a std::mutex.
  std::condition_variable_any changed_;
  std::vector<ItemRow> rows_;
  AppSettings settings_;
  std::string path_;
  RunTotals totals_;
  bool ended_ = false;
  long lines_ = 0;
};

}  // namespace plexomar
