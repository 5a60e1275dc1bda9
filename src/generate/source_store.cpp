/*
 * Keeps source snapshots in SQLite, one row per offer and one per SKU, and writes them from a
 * background thread during a run. Open checks the file's version and condition, moves an unusable
 * file aside and tries once more. Save and Remove each work in one transaction that rolls back on
 * an early return, so no half-written batch stays. SourceRecorder sits on top: Remember fills a
 * queue, Work takes the whole queue as a batch and saves it, and Flush and the destructor wait for
 * that thread. The queue and its flags are shared under one mutex.
 */
#include "generate/source_store.h"

#include <sqlite3.h>

#include <map>

#include "generate/package_location.h"
#include "generate/sqlite_file.h"
#include "model/program_folder.h"

namespace plexomar {
namespace {

// Raised whenever a column changes meaning; a store of another version is set aside.
constexpr int kSchemaVersion = 1;

// A SKU's key includes its place on the page, so page order survives and two SKUs with the same
// values can both be stored. The column is called sku_values because VALUES is an SQL keyword.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS offers(offer_id TEXT PRIMARY KEY, address TEXT NOT NULL,"
    " title TEXT NOT NULL, price TEXT NOT NULL, listing_price TEXT NOT NULL,"
    " quantity TEXT NOT NULL, gone INTEGER NOT NULL, gone_reason TEXT NOT NULL,"
    " checked_at INTEGER NOT NULL, changed_at INTEGER NOT NULL, package TEXT NOT NULL,"
    " format INTEGER NOT NULL, rules TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS skus(offer_id TEXT NOT NULL, position INTEGER NOT NULL,"
    " sku_values TEXT NOT NULL, price TEXT NOT NULL, stock TEXT NOT NULL,"
    " PRIMARY KEY(offer_id, position));";

// -1 stands for a version that could not be read, as when the file is no database; it matches
// neither 0 nor kSchemaVersion, so OpenStore turns the file down.
int UserVersion(sqlite3* db) {
  SqliteStatement read(db, "PRAGMA user_version");
  return read && sqlite3_step(read.stmt) == SQLITE_ROW ? sqlite3_column_int(read.stmt, 0) : -1;
}

bool Whole(sqlite3* db) {
  SqliteStatement check(db, "PRAGMA quick_check");
  return check && sqlite3_step(check.stmt) == SQLITE_ROW && check.Column(0) == "ok";
}

// The store at path with its schema; null when the file is no store of this
// version (damaged, foreign, another version) or cannot be opened.
sqlite3* OpenStore(const std::string& path, bool& unusable) {
  unusable = false;
  sqlite3* db = nullptr;
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    unusable = true;
    return nullptr;
  }
  sqlite3_busy_timeout(db, 5000);
  const int version = UserVersion(db);
  bool fresh = false;
  // A file just created has version 0, but so can another program's database. Only one with an
  // empty sqlite_master counts as fresh, so the schema is not written in among foreign tables.
  if (version == 0) {
    SqliteStatement tables(db, "SELECT count(*) FROM sqlite_master");
    fresh = tables && sqlite3_step(tables.stmt) == SQLITE_ROW &&
            sqlite3_column_int(tables.stmt, 0) == 0;
  }
  const bool ours = fresh || (version == kSchemaVersion && Whole(db));
  // The version number is written last, so a file does not carry it before its tables exist.
  if (!ours ||
      sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                   nullptr) != SQLITE_OK ||
      sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, ("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str(), nullptr,
                   nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    unusable = true;
    return nullptr;
  }
  return db;
}

// BEGIN IMMEDIATE takes the write lock at the start rather than at the first write, waiting up to
// the busy timeout for it. The destructor rolls back while open is still set, which covers the
// early returns in Save and Remove.
struct Transaction {
  sqlite3* db;
  bool open;
  explicit Transaction(sqlite3* db)
      : db(db), open(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {}
  bool Commit() {
    if (!open) return false;
    open = false;
    return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~Transaction() {
    if (open) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
};

}  // namespace

std::filesystem::path SourceStore::DefaultPath() { return OptionsFolder() / "sources.db"; }

SourceStore::Opened SourceStore::Open(const std::filesystem::path& path) {
  const std::string text = Utf8Of(path);
  Opened opened;
  // A symbolic link is never written through: it is set aside like a damaged file.
  bool unusable = IsSymbolicLink(text);
  sqlite3* db = unusable ? nullptr : OpenStore(text, unusable);
  // The second try starts a new file once the old one has been set aside. If that fails too, store
  // stays null while note still tells about the old file.
  if (!db && unusable) {
    opened.note =
        "货源库无法读取，已另存为 " + SetSqliteFilesAside(text, "damaged") + "，重新开始记录";
    db = OpenStore(text, unusable);
  }
  if (db) opened.store.reset(new SourceStore(db));
  return opened;
}

SourceStore::~SourceStore() { sqlite3_close(db_); }

std::vector<SourceSnapshot> SourceStore::Load() {
  std::vector<SourceSnapshot> snapshots;
  // Maps an offer id to its place in snapshots, not to a pointer, since the vector moves its
  // elements as it grows.
  std::map<std::string, std::size_t> index;
  {
    SqliteStatement read(db_,
                         "SELECT offer_id, address, title, price, listing_price, quantity, gone,"
                         " gone_reason, checked_at, changed_at, package, format, rules"
                         " FROM offers ORDER BY offer_id");
    while (read && sqlite3_step(read.stmt) == SQLITE_ROW) {
      SourceSnapshot s;
      s.offerId = read.Column(0);
      s.address = read.Column(1);
      s.title = read.Column(2);
      s.price = read.Column(3);
      s.listingPrice = read.Column(4);
      s.quantity = read.Column(5);
      s.gone = sqlite3_column_int(read.stmt, 6) != 0;
      s.goneReason = read.Column(7);
      s.checkedAt = sqlite3_column_int64(read.stmt, 8);
      s.changedAt = sqlite3_column_int64(read.stmt, 9);
      s.packagePath = read.Column(10);
      s.format = sqlite3_column_int(read.stmt, 11) == 4 ? PackageFormat::BusinessAssistant
                                                        : PackageFormat::TaobaoCsv;
      s.rules = read.Column(12);
      index[s.offerId] = snapshots.size();
      snapshots.push_back(std::move(s));
    }
  }
  SqliteStatement skus(db_,
                       "SELECT offer_id, sku_values, price, stock FROM skus"
                       " ORDER BY offer_id, position");
  while (skus && sqlite3_step(skus.stmt) == SQLITE_ROW) {
    // SKU rows without an offers row are skipped. The sort by position puts the others back in
    // page order.
    const auto it = index.find(skus.Column(0));
    if (it != index.end())
      snapshots[it->second].skus.push_back({skus.Column(1), skus.Column(2), skus.Column(3)});
  }
  return snapshots;
}

bool SourceStore::Save(const std::vector<SourceSnapshot>& snapshots) {
  Transaction transaction(db_);
  // In the update, plain changed_at is the stored value and excluded.changed_at the new one: with
  // 900 stored, a snapshot carrying 0 leaves 900, and one carrying 1000 makes it 1000.
  SqliteStatement put(db_,
                      "INSERT INTO offers(offer_id, address, title, price,"
                      " listing_price, quantity, gone, gone_reason, checked_at, changed_at,"
                      " package, format, rules) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)"
                      // A run's snapshot knows nothing of the changes checks found.
                      " ON CONFLICT(offer_id) DO UPDATE SET address=excluded.address,"
                      " title=excluded.title, price=excluded.price,"
                      " listing_price=excluded.listing_price, quantity=excluded.quantity,"
                      " gone=excluded.gone, gone_reason=excluded.gone_reason,"
                      " checked_at=excluded.checked_at,"
                      " changed_at=max(changed_at, excluded.changed_at), package=excluded.package,"
                      " format=excluded.format, rules=excluded.rules");
  SqliteStatement clear(db_, "DELETE FROM skus WHERE offer_id = ?");
  SqliteStatement add(db_,
                      "INSERT INTO skus(offer_id, position, sku_values, price, stock)"
                      " VALUES(?,?,?,?,?)");
  if (!transaction.open || !put || !clear || !add) return false;
  for (const SourceSnapshot& s : snapshots) {
    sqlite3_reset(put.stmt);
    put.Bind(1, s.offerId);
    put.Bind(2, s.address);
    put.Bind(3, s.title);
    put.Bind(4, s.price);
    put.Bind(5, s.listingPrice);
    put.Bind(6, s.quantity);
    sqlite3_bind_int(put.stmt, 7, s.gone ? 1 : 0);
    put.Bind(8, s.goneReason);
    sqlite3_bind_int64(put.stmt, 9, s.checkedAt);
    sqlite3_bind_int64(put.stmt, 10, s.changedAt);
    put.Bind(11, s.packagePath);
    sqlite3_bind_int(put.stmt, 12, static_cast<int>(s.format));
    put.Bind(13, s.rules);
    if (sqlite3_step(put.stmt) != SQLITE_DONE) return false;
    // Old SKU rows go first: their positions would clash with the new ones, and when five SKUs
    // shrink to three, rows 3 and 4 would linger.
    sqlite3_reset(clear.stmt);
    clear.Bind(1, s.offerId);
    if (sqlite3_step(clear.stmt) != SQLITE_DONE) return false;
    for (std::size_t i = 0; i < s.skus.size(); ++i) {
      sqlite3_reset(add.stmt);
      add.Bind(1, s.offerId);
      sqlite3_bind_int64(add.stmt, 2, static_cast<sqlite3_int64>(i));
      add.Bind(3, s.skus[i].values);
      add.Bind(4, s.skus[i].price);
      add.Bind(5, s.skus[i].stock);
      if (sqlite3_step(add.stmt) != SQLITE_DONE) return false;
    }
  }
  return transaction.Commit();
}

// No foreign key ties the two tables, so both are cleared here. An unknown id deletes nothing and
// is no failure.
bool SourceStore::Remove(const std::vector<std::string>& offerIds) {
  Transaction transaction(db_);
  SqliteStatement offers(db_, "DELETE FROM offers WHERE offer_id = ?");
  SqliteStatement skus(db_, "DELETE FROM skus WHERE offer_id = ?");
  if (!transaction.open || !offers || !skus) return false;
  for (const std::string& id : offerIds) {
    for (SqliteStatement* statement : {&offers, &skus}) {
      sqlite3_reset(statement->stmt);
      statement->Bind(1, id);
      if (sqlite3_step(statement->stmt) != SQLITE_DONE) return false;
    }
  }
  return transaction.Commit();
}

// thread_ is the last member, so the path, the mutex and the queue exist before Work starts using
// them.
SourceRecorder::SourceRecorder(std::filesystem::path store)
    : path_(std::move(store)), thread_([this] { Work(); }) {}

// ending_ is set under the mutex so Work cannot miss it between testing its condition and going to
// sleep. join returns once Work has emptied the queue.
SourceRecorder::~SourceRecorder() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void SourceRecorder::Remember(SourceSnapshot snapshot) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(snapshot));
  }
  // Work and Flush wait on the same variable; waking just one could reach a waiting Flush and
  // leave Work asleep.
  changed_.notify_all();
}

void SourceRecorder::Flush() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough: Work empties it before the batch is saved, and writing_ covers
  // that gap.
  changed_.wait(lock, [&] { return queue_.empty() && !writing_; });
}

void SourceRecorder::Work() {
  std::unique_ptr<SourceStore> store;
  bool opened = false;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return ending_ || !queue_.empty(); });
    if (queue_.empty()) return;
    std::vector<SourceSnapshot> batch = std::move(queue_);
    queue_.clear();
    writing_ = true;
    // The disk work runs unlocked, so Remember can go on queueing; what arrives meanwhile forms
    // the next batch.
    lock.unlock();
    // Opened here, not by the run's start: a run that writes nothing never touches it.
    if (!opened) {
      // Set before the attempt, so an Open that yields no store is not repeated for later batches;
      // those are then given up.
      opened = true;
      store = SourceStore::Open(path_).store;
    }
    if (store) store->Save(batch);
    lock.lock();
    writing_ = false;
    changed_.notify_all();
  }
}

}  // namespace plexomar
