#include "generate/run_journal.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "generate/record_row.h"
#include "generate/sqlite_file.h"
#include "model/settings_store.h"
#include "web/text_utils.h"

namespace plexomar {
namespace {

namespace fs = std::filesystem;

// Raised whenever what a journal holds changes meaning; a journal of another
// version is set aside, never read.
constexpr const char* kSchemaVersion = "5";
// Each record setting is a meta row of its own under this prefix, so that a
// run can continue a journal under the settings it was written with.
constexpr std::string_view kSettingPrefix = "setting:";

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS items(key TEXT PRIMARY KEY, record TEXT NOT NULL,"
    " pictures TEXT NOT NULL, checksum TEXT NOT NULL);";

fs::path FromUtf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8Of(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// A picture's path below the image folder (UTF-8, "/" between its parts), or
// nothing when it lies elsewhere. The pictures of a run are the folder's
// path and a name or two joined on: those are told by their text alone (a
// batch holds thousands); any other form is worked out part by part.
std::optional<std::string> RelativeBelow(const fs::path& picture, const fs::path& folder) {
  const std::string& text = picture.native();
  const std::string& base = folder.native();
  const bool plain = !base.empty() && base.back() != '/' && text.size() > base.size() + 1 &&
                     text.compare(0, base.size(), base) == 0 && text[base.size()] == '/' &&
                     text.find("/.", base.size()) == std::string::npos &&
                     text.find("//", base.size()) == std::string::npos && text.back() != '/';
  if (plain) return text.substr(base.size() + 1);
  const fs::path relative = picture.lexically_relative(folder);
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  return Utf8Of(relative);
}

std::string Checksum(const std::string& key, const std::string& record,
                     const std::string& pictures) {
  return Md5HexOfBytes(key + '\n' + record + '\n' + pictures);
}

std::string FormatText(PackageFormat format) {
  return format == PackageFormat::BusinessAssistant ? "4" : "5";
}

std::string ListSignature(const std::vector<std::string>& keys) {
  std::string joined;
  for (const auto& key : keys) joined += key + '\n';
  return Md5HexOfBytes(joined);
}

// The digest of a picture file's bytes, or nothing when the name is no
// non-empty regular file (a link, a pipe, a folder, an emptied file) or it
// cannot be read. at: the folder the name is relative to (AT_FDCWD for a
// whole path). Never blocks on a pipe and never follows a link.
std::optional<std::string> PictureDigest(int at, const char* name) {
  const int fd = ::openat(at, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string bytes;
  bool whole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  if (whole) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t have = 0;
    while (have < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      have += static_cast<std::size_t>(n);
    }
    whole = have == bytes.size();
  }
  ::close(fd);
  if (!whole) return std::nullopt;
  return Md5HexOfBytes(bytes);
}

// Still a record: the row reads back as one of this version's.
bool IsRecordRow(const std::string& row) { return ReadRecordRow(row).has_value(); }

// Puts the pictures' bytes and the folder entries naming them on the disk.
// One flush of each file system they lie on does it for a whole batch of
// items (the kernel's flusher writes them all at once, instead of a flush of
// the device per picture); where that is refused, each file and folder is
// flushed on its own. fileSystems: a folder on each, by device.
bool FlushPictures(const std::map<dev_t, fs::path>& fileSystems,
                   const std::vector<fs::path>& pictures) {
  bool synced = true;
  for (const auto& [device, folder] : fileSystems) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    synced = synced && fd >= 0 && ::syncfs(fd) == 0;
    if (fd >= 0) ::close(fd);
  }
  if (synced) return true;
  std::set<fs::path> folders;
  for (const auto& picture : pictures) {
    const int fd = ::open(picture.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) return false;
    folders.insert(picture.parent_path());
  }
  for (const auto& folder : folders) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    ::fsync(fd);
    ::close(fd);
  }
  return true;
}

struct StoredItem {
  std::string key, record, pictures, checksum;
};

// A new or existing database with the schema, WAL and full flushing; null when
// the file cannot be opened as one.
sqlite3* OpenDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  // Never through a symbolic link: the tables would go into whatever it names.
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 5000);
  // A kill must not lose an item that counted as written: every commit
  // reaches the disk before the next item starts. The journal is written
  // row after row and read once: a small page cache serves that, where the
  // default one would grow to 2 MB with each package of a long run.
  if (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA cache_size=-256;",
                   nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

// Reads what it can; false when the database turned out damaged on the way.
bool ReadItems(sqlite3* db, std::map<std::string, std::string>& meta,
               std::vector<StoredItem>& items) {
  bool whole = true;
  {
    SqliteStatement read(db, "SELECT name, value FROM meta");
    if (!read) return false;
    int rc;
    while ((rc = sqlite3_step(read.stmt)) == SQLITE_ROW) meta[read.Column(0)] = read.Column(1);
    whole = rc == SQLITE_DONE;
  }
  SqliteStatement read(db, "SELECT key, record, pictures, checksum FROM items");
  if (!read) return false;
  int rc;
  while ((rc = sqlite3_step(read.stmt)) == SQLITE_ROW)
    items.push_back({read.Column(0), read.Column(1), read.Column(2), read.Column(3)});
  if (rc != SQLITE_DONE) whole = false;
  if (whole) {
    SqliteStatement check(db, "PRAGMA quick_check");
    whole = check && sqlite3_step(check.stmt) == SQLITE_ROW && check.Column(0) == "ok";
  }
  return whole;
}

enum class Found { Ours, Foreign, Damaged };

// Reads an existing journal through a read-only connection: a foreign file is
// not touched, and a damaged one keeps its -wal (a read-write connection that
// fails on a damaged file deletes it, with the pages committed there).
Found Inspect(const std::string& path, std::map<std::string, std::string>& meta,
              std::vector<StoredItem>& items) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return Found::Damaged;
  }
  int tables = -1;
  {
    SqliteStatement count(db,
                          "SELECT count(*) FROM sqlite_master WHERE type='table' AND "
                          "name IN ('meta','items')");
    if (count && sqlite3_step(count.stmt) == SQLITE_ROW) tables = sqlite3_column_int(count.stmt, 0);
  }
  Found found = Found::Damaged;
  if (tables >= 0 && tables != 2)
    found = Found::Foreign;
  else if (tables == 2 && ReadItems(db, meta, items))
    found = Found::Ours;
  sqlite3_close(db);
  return found;
}

// Picture names come from a file on disk: only plain paths below the image
// folder count, each "name<TAB>digest", and only when the file there is
// still the picture that was written: a regular file reached through no
// link, with the same bytes (a file emptied, replaced by a page or by a
// link since the stop is fetched again).
bool PicturesPresent(const fs::path& imageFolder, const std::string& pictures) {
  std::size_t start = 0;
  while (start < pictures.size()) {
    std::size_t end = pictures.find('\n', start);
    if (end == std::string::npos) end = pictures.size();
    const std::string line = pictures.substr(start, end - start);
    start = end + 1;
    const std::size_t tab = line.rfind('\t');
    if (tab == std::string::npos) return false;
    const fs::path relative = FromUtf8(line.substr(0, tab));
    if (relative.empty() || relative.is_absolute() || !relative.has_filename()) return false;
    int at = ::open(imageFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (auto part = relative.begin(); at >= 0 && std::next(part) != relative.end(); ++part) {
      const bool plain = *part != ".." && *part != ".";
      const int next =
          plain ? ::openat(at, part->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
      ::close(at);
      at = next;
    }
    const std::optional<std::string> digest =
        at >= 0 ? PictureDigest(at, relative.filename().c_str()) : std::nullopt;
    if (at >= 0) ::close(at);
    if (!digest || *digest != line.substr(tab + 1)) return false;
  }
  return true;
}

bool Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool WriteMeta(sqlite3* db, const std::string& name, const std::string& value) {
  SqliteStatement put(db, "INSERT OR REPLACE INTO meta(name, value) VALUES(?, ?)");
  if (!put) return false;
  put.Bind(1, name);
  put.Bind(2, value);
  return sqlite3_step(put.stmt) == SQLITE_DONE;
}

bool WriteItem(sqlite3* db, const StoredItem& item) {
  SqliteStatement put(
      db, "INSERT OR REPLACE INTO items(key, record, pictures, checksum) VALUES(?, ?, ?, ?)");
  if (!put) return false;
  put.Bind(1, item.key);
  put.Bind(2, item.record);
  put.Bind(3, item.pictures);
  put.Bind(4, item.checksum);
  return sqlite3_step(put.stmt) == SQLITE_DONE;
}

}  // namespace

std::string RunJournal::PathFor(const std::string& packagePath) { return packagePath + ".journal"; }

std::vector<std::string> RunJournal::UnfinishedPackages(const fs::path& folder) {
  std::vector<std::pair<fs::file_time_type, std::string>> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& file = it->path();
    if (file.extension() != ".journal" || !it->is_regular_file(ec)) continue;
    const std::string text = Utf8Of(file);
    found.emplace_back(fs::last_write_time(file, ec), text.substr(0, text.size() - 8));
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> packages;
  for (auto& [time, path] : found) packages.push_back(std::move(path));
  return packages;
}

std::vector<std::string> RunJournal::ItemKeys(const std::vector<std::string>& itemIds) {
  std::map<std::string, int> seen;
  std::vector<std::string> keys;
  keys.reserve(itemIds.size());
  for (const auto& id : itemIds) keys.push_back(id + "#" + std::to_string(seen[id]++));
  return keys;
}

RunJournal::RecordSettings RunJournal::RecordSettingsOf(const AppSettings& settings) {
  RecordSettings values = {
      {"description-pictures", settings.downloadDescriptionImages ? "1" : "0"},
      {"sales-values", settings.autoConvertSalesProps ? "1" : "0"},
      {"attribute-mapping", settings.attributeMapping},
  };
  for (auto& [key, text] : SellerRulesValues(settings.rules)) values.emplace_back("rule:" + key, text);
  // The pictures' settings shape the stored files; only those that differ
  // from the defaults are kept, so a journal of the defaults reads as before.
  for (auto& [key, text] : PictureSettingsValues(settings.pictures))
    values.emplace_back("pictures:" + key, text);
  // By name, as the journal gives them back.
  std::sort(values.begin(), values.end());
  return values;
}

AppSettings RunJournal::WithRecordSettings(AppSettings settings, const RecordSettings& values) {
  std::vector<std::pair<std::string, std::string>> rules;
  std::vector<std::pair<std::string, std::string>> pictures;
  for (const auto& [name, value] : values) {
    if (name.rfind("pictures:", 0) == 0)
      pictures.emplace_back(name.substr(9), value);
    else if (name == "description-pictures")
      settings.downloadDescriptionImages = value == "1";
    else if (name == "sales-values") settings.autoConvertSalesProps = value == "1";
    else if (name == "attribute-mapping") settings.attributeMapping = value;
    else if (name.rfind("rule:", 0) == 0) rules.emplace_back(name.substr(5), value);
  }
  settings.rules = SellerRulesFromValues(rules);
  settings.pictures = PictureSettingsFromValues(pictures);
  return settings;
}

std::vector<std::string> RunJournal::DifferingSettings(const RecordSettings& a,
                                                       const RecordSettings& b) {
  const std::map<std::string, std::string> left(a.begin(), a.end()), right(b.begin(), b.end());
  std::vector<std::string> captions;
  const auto add = [&captions](const std::string& caption) {
    if (std::find(captions.begin(), captions.end(), caption) == captions.end())
      captions.push_back(caption);
  };
  std::set<std::string> names;
  for (const auto& [name, value] : left) names.insert(name);
  for (const auto& [name, value] : right) names.insert(name);
  for (const auto& name : names) {
    const auto l = left.find(name), r = right.find(name);
    if (l != left.end() && r != right.end() && l->second == r->second) continue;
    if (name == "description-pictures") add("下载描述图片");
    else if (name == "sales-values") add("自定义销售属性自动转标准属性");
    else if (name == "attribute-mapping") add("属性名匹配");
    else if (name.rfind("pictures:", 0) == 0)
      add("图片");
    else add("规则");
  }
  return captions;
}

namespace {

std::string Fingerprint(const RunJournal::RecordSettings& values) {
  std::string joined;
  for (const auto& [name, value] : values) joined += name + '=' + value + '\n';
  return Md5HexOfBytes(joined);
}

// The record settings a journal's meta rows hold; empty when it holds none.
RunJournal::RecordSettings SettingsOfMeta(const std::map<std::string, std::string>& meta) {
  RunJournal::RecordSettings values;
  for (const auto& [name, value] : meta)
    if (name.rfind(kSettingPrefix, 0) == 0) values.emplace_back(name.substr(kSettingPrefix.size()), value);
  return values;
}

}  // namespace

std::string RunJournal::JoinedCaptions(const std::vector<std::string>& captions) {
  std::string joined;
  for (const auto& caption : captions) joined += (joined.empty() ? "" : "、") + caption;
  return joined;
}

std::optional<RunJournal::RecordSettings> RunJournal::StoredSettings(
    const std::string& packagePath) {
  const std::string path = PathFor(packagePath);
  if (IsSymbolicLink(path)) return std::nullopt;
  std::error_code ec;
  if (!fs::is_regular_file(FromUtf8(path), ec)) return std::nullopt;
  sqlite3* db = nullptr;
  std::map<std::string, std::string> meta;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) ==
      SQLITE_OK) {
    SqliteStatement read(db, "SELECT name, value FROM meta");
    while (read && sqlite3_step(read.stmt) == SQLITE_ROW) meta[read.Column(0)] = read.Column(1);
  }
  sqlite3_close(db);
  RecordSettings values = SettingsOfMeta(meta);
  if (meta["schema"] != kSchemaVersion || values.empty() || meta["settings"] != Fingerprint(values))
    return std::nullopt;
  return values;
}

bool RunJournal::WrotePackage(const std::string& packagePath) {
  const std::string path = PathFor(packagePath);
  std::error_code ec;
  if (IsSymbolicLink(path) || !fs::is_regular_file(FromUtf8(path), ec)) return false;
  std::string noted;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) ==
      SQLITE_OK) {
    SqliteStatement read(db, "SELECT value FROM meta WHERE name = 'package'");
    if (read && sqlite3_step(read.stmt) == SQLITE_ROW) noted = read.Column(0);
  }
  sqlite3_close(db);
  if (noted.empty()) return false;
  const std::optional<std::string> digest = PictureDigest(AT_FDCWD, packagePath.c_str());
  return digest && *digest == noted;
}

RunJournal::Opened RunJournal::Open(const std::string& packagePath, const fs::path& imageFolder,
                                    PackageFormat format, const std::vector<std::string>& keys,
                                    const RecordSettings& runSettings, bool fresh,
                                    OtherSettings other) {
  Opened opened;
  std::string settings = Fingerprint(runSettings);
  RecordSettings written = runSettings;
  const std::string path = PathFor(packagePath);
  if (IsSymbolicLink(path)) {
    opened.notes.push_back("数据包记录 " + path +
                           " 是符号链接，不使用：本次中断后须全部重新下载");
    return opened;
  }
  std::error_code ec;
  const bool existed = fs::exists(FromUtf8(path), ec);
  std::map<std::string, std::string> meta;
  std::vector<StoredItem> items;
  if (existed && !fresh) {
    switch (Inspect(path, meta, items)) {
      case Found::Foreign:
        // Someone else's file under our name: neither read, changed nor removed.
        opened.notes.push_back("数据包记录 " + path +
                               " 不是本程序的记录，未使用也未改动：本次中断后须全部重新下载");
        return opened;
      case Found::Damaged: {
        // Set aside whole for whoever wants to look; what was read is carried over.
        const std::string aside = SetSqliteFilesAside(path, "damaged");
        opened.notes.push_back("上次的数据包记录已损坏，已另存为 " + aside +
                               "；其中可用的宝贝照用，其余重新下载");
        if (meta["schema"] != kSchemaVersion || meta["settings"] != settings) {
          meta.clear();
          items.clear();
        }
        break;
      }
      case Found::Ours: {
        const RecordSettings stored = SettingsOfMeta(meta);
        const bool sameVersion = meta["schema"] == kSchemaVersion;
        if (sameVersion && meta["settings"] != settings && other == OtherSettings::KeepOld &&
            !stored.empty() && meta["settings"] == Fingerprint(stored)) {
          // The user chose to finish the package as it was begun: every item
          // of this run is written under the journal's settings.
          opened.notes.push_back("上次的数据包记录是在不同的设置下生成的（" +
                                 JoinedCaptions(DifferingSettings(stored, runSettings)) +
                                 "）：本次照当时的设置接着生成");
          opened.keptSettings = stored;
          settings = meta["settings"];
          written = stored;
        } else if (!sameVersion || meta["settings"] != settings) {
          // Records of other settings (or of another meaning) must not be
          // mixed into this package; the user may take them up again with
          // those settings.
          const std::string aside =
              SetSqliteFilesAside(path, sameVersion ? "other-settings" : "other-version");
          opened.notes.push_back(
              std::string(sameVersion ? "上次的数据包记录是在不同的设置下生成的"
                                      : "上次的数据包记录来自其他版本") +
              "，已另存为 " + aside +
              "：本次全部重新下载（要照用它，请改回当时的设置，把它改回原名后再生成）");
          meta.clear();
          items.clear();
        }
        break;
      }
    }
  } else if (existed) {
    if (Inspect(path, meta, items) == Found::Foreign) {
      opened.notes.push_back("数据包记录 " + path +
                             " 不是本程序的记录，未使用也未改动：本次中断后须全部重新下载");
      return opened;
    }
    meta.clear();
    items.clear();
    RemoveSqliteFiles(path);
    opened.notes.push_back("重新开始：上次未完成的数据包记录已删除");
  }

  sqlite3* db = OpenDatabase(path);
  if (!db) {
    opened.notes.push_back("无法建立数据包记录 " + path + "：本次中断后须全部重新下载");
    return opened;
  }
  std::unique_ptr<RunJournal> journal(new RunJournal(db, path, imageFolder));

  const std::set<std::string> wanted(keys.begin(), keys.end());
  const bool sameFormat = meta.empty() || meta["format"] == FormatText(format);
  const bool sameList = meta.empty() || meta["list"] == ListSignature(keys);
  std::vector<StoredItem> kept;
  int dropped = 0;
  for (auto& item : items) {
    const bool valid = sameFormat && wanted.count(item.key) &&
                       item.checksum == Checksum(item.key, item.record, item.pictures) &&
                       IsRecordRow(item.record) &&
                       PicturesPresent(imageFolder, item.pictures);
    if (valid)
      kept.push_back(std::move(item));
    else
      ++dropped;
  }

  // The journal now describes this run: its schema, settings, format, list
  // and the usable items.
  bool ok = Exec(db, "BEGIN IMMEDIATE") && Exec(db, "DELETE FROM items") &&
            Exec(db, "DELETE FROM meta") && WriteMeta(db, "schema", kSchemaVersion) &&
            WriteMeta(db, "settings", settings) &&
            WriteMeta(db, "format", FormatText(format)) &&
            WriteMeta(db, "list", ListSignature(keys));
  for (const auto& [name, value] : written)
    ok = ok && WriteMeta(db, std::string(kSettingPrefix) + name, value);
  for (const auto& item : kept) ok = ok && WriteItem(db, item);
  ok = ok && Exec(db, "COMMIT");
  if (!ok) Exec(db, "ROLLBACK");

  for (auto& item : kept) opened.finished.emplace(item.key, std::move(item.record));
  if (!sameList || !sameFormat)
    opened.notes.push_back("上次的数据包记录与本次宝贝列表不一致：其中 " +
                           std::to_string(opened.finished.size()) + " 个宝贝照用，其余重新下载");
  if (dropped > 0 && sameList && sameFormat)
    opened.notes.push_back("上次的数据包记录中 " + std::to_string(dropped) +
                           " 个宝贝不完整（记录或图片缺失），重新下载");
  if (!opened.finished.empty())
    opened.notes.push_back("继续上次未完成的数据包：" + std::to_string(opened.finished.size()) +
                           " 个宝贝已完成，不再重新下载");
  opened.journal = std::move(journal);
  return opened;
}

RunJournal::RunJournal(sqlite3* db, std::string path, fs::path imageFolder)
    : db_(db), path_(std::move(path)), imageFolder_(std::move(imageFolder)) {
  writer_ = std::thread([this] { WriteQueued(); });
}

RunJournal::~RunJournal() {
  StopWriter(false);
  if (db_) sqlite3_close(db_);
}

std::uint64_t RunJournal::Record(const std::string& key, const std::string& recordRow,
                                 const std::vector<fs::path>& pictures) {
  std::uint64_t place = 0;
  {
    std::lock_guard lock(queueMutex_);
    place = ++queuedCount_;
    if (closing_) {
      ++writtenCount_;  // never written: nothing waits for it
      return place;
    }
    queue_.push_back({key, recordRow, pictures});
  }
  queued_.notify_one();
  return place;
}

bool RunJournal::Written(std::uint64_t place) {
  std::lock_guard lock(queueMutex_);
  return writtenCount_ >= place;
}

void RunJournal::AwaitWritten(std::uint64_t place, std::chrono::milliseconds wait) {
  std::unique_lock lock(queueMutex_);
  ++waiters_;
  queued_.notify_one();
  written_.wait_for(lock, wait, [&] { return writtenCount_ >= place; });
  --waiters_;
}

bool RunJournal::Flush() {
  std::uint64_t target = 0;
  {
    std::lock_guard lock(queueMutex_);
    target = queuedCount_;
  }
  while (!Written(target)) AwaitWritten(target, std::chrono::seconds(1));
  std::lock_guard lock(queueMutex_);
  return !failed_;
}

bool RunJournal::NotePackage(const std::string& digest) {
  if (!Flush() || !db_) return false;
  return WriteMeta(db_, "package", digest);
}

void RunJournal::Remove() {
  StopWriter(true);
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  RemoveSqliteFiles(path_);
}

void RunJournal::StopWriter(bool dropQueued) {
  {
    std::lock_guard lock(queueMutex_);
    closing_ = true;
    if (dropQueued) {
      writtenCount_ += queue_.size();
      queue_.clear();
    }
  }
  queued_.notify_one();
  written_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void RunJournal::WriteQueued() {
  // Items finished close together share one flush of the disk and one
  // transaction: an item waits this long at most for others to join it,
  // unless somebody waits for it.
  constexpr std::chrono::milliseconds kGather{100};
  for (;;) {
    std::vector<Pending> batch;
    {
      std::unique_lock lock(queueMutex_);
      queued_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      queued_.wait_for(lock, kGather, [&] { return closing_ || waiters_ > 0; });
      batch.swap(queue_);
    }
    const bool ok = WriteBatch(batch);
    {
      std::lock_guard lock(queueMutex_);
      writtenCount_ += batch.size();
      if (!ok) failed_ = true;
    }
    written_.notify_all();
  }
}

bool RunJournal::WriteBatch(const std::vector<Pending>& batch) {
  std::vector<StoredItem> items;
  std::vector<fs::path> pictures;
  std::map<dev_t, fs::path> fileSystems;
  bool whole = true;  // every item of the batch can be vouched for
  for (const Pending& item : batch) {
    std::string names;
    std::vector<fs::path> below;
    bool present = true;
    for (const auto& picture : item.pictures) {
      const std::optional<std::string> relative = RelativeBelow(picture, imageFolder_);
      if (!relative) continue;
      struct stat st {};
      // The bytes on disk are what a continued run compares with.
      const std::optional<std::string> digest = ::lstat(picture.c_str(), &st) == 0
                                                    ? PictureDigest(AT_FDCWD, picture.c_str())
                                                    : std::nullopt;
      present = digest.has_value();
      if (!present) break;
      if (!fileSystems.count(st.st_dev)) fileSystems.emplace(st.st_dev, picture.parent_path());
      below.push_back(picture);
      if (!names.empty()) names += '\n';
      names += *relative + '\t' + *digest;
    }
    if (!present) {
      whole = false;  // a picture is gone already: the item is fetched again
      continue;
    }
    pictures.insert(pictures.end(), below.begin(), below.end());
    items.push_back({item.key, item.record, names, Checksum(item.key, item.record, names)});
  }
  // After a power cut no row may vouch for a picture the disk lost.
  if (!FlushPictures(fileSystems, pictures) || !db_) return false;
  if (!Exec(db_, "BEGIN IMMEDIATE")) return false;
  bool ok = true;
  for (const StoredItem& item : items) ok = ok && WriteItem(db_, item);
  if (ok && Exec(db_, "COMMIT")) return whole;
  Exec(db_, "ROLLBACK");
  return false;
}

}  // namespace plexomar
