#pragma once
// What the program's SQLite files (a run's journal, the source store) share:
// a prepared statement that finalizes itself, and moving a database aside
// with its -wal and -shm so that pages committed to the WAL go with it.

#include <sqlite3.h>

#include <string>

namespace plexomar {

struct SqliteStatement {
  sqlite3_stmt* stmt = nullptr;
  SqliteStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
  ~SqliteStatement() { sqlite3_finalize(stmt); }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  explicit operator bool() const { return stmt != nullptr; }
  void Bind(int i, const std::string& text) {
    sqlite3_bind_text(stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  std::string Column(int i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)))
                : std::string();
  }
};

/// Removes the database at path (UTF-8) with its -wal and -shm.
void RemoveSqliteFiles(const std::string& path);
/// Moves the database with its -wal and -shm to path + "." + why (replacing
/// one there); returns the new path.
std::string SetSqliteFilesAside(const std::string& path, const std::string& why);
/// True when path names a symbolic link (never opened as a database: the
/// tables would go into whatever it names).
bool IsSymbolicLink(const std::string& path);

}  // namespace plexomar
