#pragma once
// The records of one run, held in memory until the run's end writes them out.
// Workers append whole records at once, so one lock covers the text, the
// success count and what the records lost: a record is never counted without
// being kept.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "generate/record_warnings.h"

namespace plexomar {

class PackageText {
 public:
  /// Appends one finished record line and counts it as a success, with what
  /// its record lost (RecordWarningsOf).
  void AppendRecord(const std::string& line, const std::vector<RecordWarning>& lost = {}) {
    std::lock_guard lock(mutex_);
    text_ += line;
    ++successes_;
    for (RecordWarning warning : lost) ++warnings_[warning];
  }
  int Successes() const {
    std::lock_guard lock(mutex_);
    return successes_;
  }
  /// The records that lost something, by what.
  std::map<RecordWarning, int> Warnings() const {
    std::lock_guard lock(mutex_);
    return warnings_;
  }
  /// The whole text; only for the run's end, when no worker appends any more.
  std::string& Text() { return text_; }
  const std::string& Text() const { return text_; }

 private:
  mutable std::mutex mutex_;
  std::string text_;
  int successes_ = 0;
  std::map<RecordWarning, int> warnings_;
};

}  // namespace plexomar
