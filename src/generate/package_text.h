#pragma once
// The records of one run, kept until the run's end writes them out
// (package_writer.h). Workers append whole records at once, so one lock
// covers the records, the success count and what the records lost: a
// record is never counted without being kept.
//
// A run's records wait on disk, not in memory (KeepOnDisk): a run of
// thousands of items would otherwise hold every one of them to its end. The
// file has no name (it goes with the process, however that ends); the
// journal, not this file, is what a later run continues from.

#include <cstdio>
#include <filesystem>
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
  PackageText() = default;
  ~PackageText();
  PackageText(const PackageText&) = delete;
  PackageText& operator=(const PackageText&) = delete;

  /// From now on appended records wait in a file without a name in folder
  /// instead of memory; false (they stay in memory) when none could be made.
  bool KeepOnDisk(const std::filesystem::path& folder);

  /// Appends one finished record and counts it as a success, with what it
  /// lost (RecordWarningsOf).
  void AppendRecord(ItemRecord record, const std::vector<RecordWarning>& lost = {});
  int Successes() const {
    std::lock_guard lock(mutex_);
    return successes_;
  }
  /// The records that lost something, by what.
  std::map<RecordWarning, int> Warnings() const {
    std::lock_guard lock(mutex_);
    return warnings_;
  }

  /// Brings the records waiting on disk back into memory, before those
  /// kept there, in the order they came; false when they could not be read
  /// back whole (Records then lacks some: nothing may be written of them).
  /// Only for the run's end, when no worker appends any more.
  bool Load();
  /// Sends the records in memory back to the disk, when they waited there
  /// (the run's end, between the link pass and the writing of each package).
  void Unload();
  /// The records in memory: all of them after Load, or without KeepOnDisk.
  std::vector<ItemRecord>& Records() { return records_; }
  const std::vector<ItemRecord>& Records() const { return records_; }

 private:
  bool Spill(const ItemRecord& record);

  mutable std::mutex mutex_;
  std::vector<ItemRecord> records_;
  std::FILE* disk_ = nullptr;  // null: every record in memory
  int onDisk_ = 0;             // records in the file, all before those in memory
  int successes_ = 0;
  std::map<RecordWarning, int> warnings_;
};

}  // namespace plexomar
