#pragma once
// A run's journal: "<package>.journal" beside the package, an SQLite database
// (WAL, flushed to the disk before an item counts) that holds each finished
// item's record, as a typed row (record_row.h), and the names of its pictures. Items are written by the
// journal's own thread, those queued close together in one transaction after
// one flush of their pictures, so no worker waits for the disk and a flush
// serves several items.
//
// A run that ends with its package written removes the journal. A run that
// is stopped, interrupted or killed leaves it, and the next run of the same
// list with the same package path continues it: the items it holds are not
// fetched again, their records and pictures are used as they are. What the
// journal holds is checked, never trusted blindly: an item counts only when
// its record is whole (checksum) and reads back as a record of this version,
// its format is the run's, it is on the list and every picture it names is
// still on disk as it was written (a regular file reached through no link,
// not empty, of the bytes whose digest the row holds); a damaged database is set aside (with its
// -wal and -shm) and what could be read from it is carried into a new one. A journal of another
// schema version or written under other settings that shape a record is set
// aside whole; a file at the journal's path that is not a journal of this
// program, or a symbolic link, is never opened as one: the run goes without a
// journal. Every such decision is a line for the run's log.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/app_settings.h"

struct sqlite3;

namespace plexomar {

class RunJournal {
 public:
  /// The journal's path for a package path.
  static std::string PathFor(const std::string& packagePath);
  /// Package paths of the journals left in a folder, newest first.
  static std::vector<std::string> UnfinishedPackages(const std::filesystem::path& folder);

  /// The settings that shape a record, sorted by name: description pictures,
  /// sales-value conversion, attribute mapping, the seller's rules and the
  /// pictures' settings that are not the defaults. A new
  /// such setting must be added here, or a continued run mixes records.
  using RecordSettings = std::vector<std::pair<std::string, std::string>>;
  static RecordSettings RecordSettingsOf(const AppSettings& settings);
  /// settings with the record settings of values in place of its own.
  static AppSettings WithRecordSettings(AppSettings settings, const RecordSettings& values);
  /// The captions (as the settings pages name them) of the record settings
  /// that differ between a and b, once each.
  static std::vector<std::string> DifferingSettings(const RecordSettings& a,
                                                    const RecordSettings& b);
  /// Captions joined with "、", as messages name them.
  static std::string JoinedCaptions(const std::vector<std::string>& captions);
  /// The record settings the journal of packagePath was written under; empty
  /// when there is no journal of this version of ours there (read only).
  static std::optional<RecordSettings> StoredSettings(const std::string& packagePath);

  /// Whether the file at packagePath is the package this journal's run
  /// wrote (NotePackage): a run killed after writing it, before its list
  /// was rewritten, is finished by the same command without replacing
  /// anything of the user's. Read only.
  static bool WrotePackage(const std::string& packagePath);

  /// What a run does with a journal written under other record settings.
  enum class OtherSettings {
    StartOver,  // set it aside and fetch everything under the run's settings
    KeepOld,    // continue it: the run takes the journal's record settings
  };

  struct Opened {
    std::unique_ptr<RunJournal> journal;  // null: no journal could be kept (the run goes on)
    std::map<std::string, std::string> finished;  // item key -> record row (RecordRow)
    std::vector<std::string> notes;               // lines for the log, without time or line end
    /// Set when the run continues a journal of other record settings: the run
    /// must write every item under these.
    std::optional<RecordSettings> keptSettings;
  };
  /// Opens the journal of packagePath, continuing it unless fresh. keys are
  /// the run's item keys (ItemKeys); imageFolder is where the pictures lie;
  /// settings are the run's record settings.
  static Opened Open(const std::string& packagePath, const std::filesystem::path& imageFolder,
                     PackageFormat format, const std::vector<std::string>& keys,
                     const RecordSettings& settings, bool fresh,
                     OtherSettings other = OtherSettings::StartOver);

  /// One key per list row: the item id and how many rows before it hold the same id.
  static std::vector<std::string> ItemKeys(const std::vector<std::string>& itemIds);

  ~RunJournal();
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;

  /// Queues a finished item, to be added once its pictures (paths of files
  /// below the image folder) are on the disk. An item that cannot be written
  /// stays in the package; it is only fetched again after an interruption.
  /// Returns the item's place in the queue, for Written.
  std::uint64_t Record(const std::string& key, const std::string& recordRow,
                       const std::vector<std::filesystem::path>& pictures);
  /// Whether the item Record placed there has been written (or has failed).
  bool Written(std::uint64_t place);
  /// Waits up to `wait` for that.
  void AwaitWritten(std::uint64_t place, std::chrono::milliseconds wait);
  /// Waits until every item queued so far is written. False when one of
  /// them could not be.
  bool Flush();
  /// Records, on the disk, the digest of the package bytes about to be
  /// written (after every queued item); false when it could not.
  bool NotePackage(const std::string& digest);
  /// Closes the journal and deletes its files (after the package was
  /// written): items still queued are not written.
  void Remove();

 private:
  struct Pending {
    std::string key;
    std::string record;
    std::vector<std::filesystem::path> pictures;
  };
  RunJournal(sqlite3* db, std::string path, std::filesystem::path imageFolder);
  void WriteQueued();
  bool WriteBatch(const std::vector<Pending>& batch);
  void StopWriter(bool dropQueued);

  sqlite3* db_;  // the writer's while it runs
  std::string path_;
  std::filesystem::path imageFolder_;

  std::mutex queueMutex_;
  std::condition_variable queued_;
  std::condition_variable written_;
  std::vector<Pending> queue_;
  std::uint64_t queuedCount_ = 0;
  std::uint64_t writtenCount_ = 0;  // written or failed
  int waiters_ = 0;                 // threads waiting for a row to be written
  bool failed_ = false;
  bool closing_ = false;
  std::thread writer_;
};

}  // namespace plexomar
