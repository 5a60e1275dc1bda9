#pragma once
// A run's journal: "<package>.journal" beside the package, an SQLite database
// (WAL, one transaction per item, flushed to the disk before the item counts)
// that holds each finished item's record line and the names of its pictures.
//
// A run that ends with its package written removes the journal. A run that
// is stopped, interrupted or killed leaves it, and the next run of the same
// list with the same package path continues it: the items it holds are not
// fetched again, their records and pictures are used as they are. What the
// journal holds is checked, never trusted blindly: an item counts only when
// its record is whole (checksum) and still one record of the package's form,
// its format is the run's, it is on the list and all its pictures are still
// on disk; a damaged database is set aside (with its -wal and -shm) and what
// could be read from it is carried into a new one. A journal of another
// schema version or written under other settings that shape a record is set
// aside whole; a file at the journal's path that is not a journal of this
// program, or a symbolic link, is never opened as one: the run goes without a
// journal. Every such decision is a line for the run's log.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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
  /// sales-value conversion, attribute mapping and the seller's rules. A new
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

  /// What a run does with a journal written under other record settings.
  enum class OtherSettings {
    StartOver,  // set it aside and fetch everything under the run's settings
    KeepOld,    // continue it: the run takes the journal's record settings
  };

  struct Opened {
    std::unique_ptr<RunJournal> journal;  // null: no journal could be kept (the run goes on)
    std::map<std::string, std::string> finished;  // item key -> record line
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

  /// Adds a finished item in one transaction, after its pictures are flushed
  /// to the disk; pictures are paths of files below the image folder. False when it could not be written (the item
  /// stays in the package, it is only fetched again after an interruption).
  bool Record(const std::string& key, const std::string& recordLine,
              const std::vector<std::filesystem::path>& pictures);
  /// Closes the journal and deletes its files (after the package was written).
  void Remove();

 private:
  RunJournal(sqlite3* db, std::string path, std::filesystem::path imageFolder);

  std::mutex mutex_;
  sqlite3* db_;
  std::string path_;
  std::filesystem::path imageFolder_;
};

}  // namespace plexomar
