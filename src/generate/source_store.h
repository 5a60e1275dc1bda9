#pragma once
// The source store: options/sources.db, an SQLite database with one row per
// offer id holding what the item looked like at its source when a run wrote
// it or a check last read it (source_snapshot.h), its SKUs in a table beside.
// The store is a help, never a reason for a run or a check to fail: a
// damaged file (or one of another schema) is set aside beside it and a new
// one started.
//
// A run remembers its items through a SourceRecorder, whose own thread
// writes them as they come, several to a transaction, so no worker waits
// for the disk and no lock is held across a request.

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "generate/source_snapshot.h"

struct sqlite3;

namespace plexomar {

class SourceStore {
 public:
  /// ProgramFolder()/options/sources.db.
  static std::filesystem::path DefaultPath();

  struct Opened {
    std::unique_ptr<SourceStore> store;  // null only when no file can be made there at all
    std::string note;                    // a damaged store set aside: where it went
  };
  static Opened Open(const std::filesystem::path& path);
  ~SourceStore();
  SourceStore(const SourceStore&) = delete;
  SourceStore& operator=(const SourceStore&) = delete;

  /// Every remembered item, by offer id.
  std::vector<SourceSnapshot> Load();
  /// Puts the snapshots in (one transaction), replacing those of the same
  /// offer id; the time of the last change found is kept when it is later.
  bool Save(const std::vector<SourceSnapshot>& snapshots);
  /// The items are no longer watched.
  bool Remove(const std::vector<std::string>& offerIds);

 private:
  explicit SourceStore(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

/// A run's writer of snapshots: Remember queues, the recorder's thread opens
/// the store at the first one and writes what has come since its last
/// transaction. The destructor writes what is queued, then ends the thread.
class SourceRecorder {
 public:
  explicit SourceRecorder(std::filesystem::path store);
  ~SourceRecorder();
  SourceRecorder(const SourceRecorder&) = delete;
  SourceRecorder& operator=(const SourceRecorder&) = delete;

  void Remember(SourceSnapshot snapshot);
  /// Waits until everything remembered so far is in the store (or given up).
  void Flush();

 private:
  void Work();

  const std::filesystem::path path_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SourceSnapshot> queue_;
  bool writing_ = false;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace plexomar
