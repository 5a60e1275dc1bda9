#pragma once
// The records of one run, held in memory as records until the run's end
// writes them out (package_writer.h). Workers append whole records at once,
// so one lock covers the records, the success count and what the records
// lost: a record is never counted without being kept.

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "generate/item_record.h"
#include "generate/record_warnings.h"

namespace plexomar {

class PackageText {
 public:
  /// Appends one finished record and counts it as a success, with what it
  /// lost (RecordWarningsOf).
  void AppendRecord(ItemRecord record, const std::vector<RecordWarning>& lost = {}) {
    std::lock_guard lock(mutex_);
    records_.push_back(std::move(record));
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
  /// The records in the order they came; only for the run's end, when no
  /// worker appends any more.
  std::vector<ItemRecord>& Records() { return records_; }
  const std::vector<ItemRecord>& Records() const { return records_; }

 private:
  mutable std::mutex mutex_;
  std::vector<ItemRecord> records_;
  int successes_ = 0;
  std::map<RecordWarning, int> warnings_;
};

}  // namespace plexomar
