// The index database: its file, the write connection a run holds for a
// statement or a transaction, and the read connection that searches,
// counts and ContentOf use meanwhile (WAL: they see the last commit and
// never wait for the writer). Each connection is held by one user at a
// time under its own lock, with its own statement cache.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/error.h"
#include "store/connection.h"

namespace store {

using LogFn = std::function<void(const std::string& line)>;

// An index file that SQLite finds damaged or that is not a database at all.
inline bool IsDamaged(const common::Error& e) { return e.code == common::ErrorCode::DamagedIndex; }

// Renames a damaged index, and its -wal and -shm files, to
// "<path>.damaged-YYYYMMDD-HHMMSS" beside it (never deletes them), so that a
// new index can be made at path. Returns the new name of the main file.
common::Result<std::string> MoveDamagedAside(const std::string& path, int64_t unixSeconds);

// The extensions whose pages recognition reads, as an SQL list; an index
// over exactly these rows finds the ones it has not settled.
inline constexpr const char* kScannedKindsSql = "('.pdf','.jpg','.jpeg','.png','.tif','.tiff','.bmp')";

enum class OpenMode {
  ReadWrite,  // creates the file and the tables when missing
  ReadOnly,   // searches and counts only; the file must exist
};

class Database {
 public:
  static common::Result<std::unique_ptr<Database>> Open(const std::string& path, OpenMode mode);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Closes both connections once their users let them go; every later
  // acquire fails with an error.
  common::Status Close();

  // The database file; its lock file lies beside it.
  const std::string& path() const { return path_; }

  // Exclusive use of the write connection for one statement, result set or
  // transaction.
  common::Result<detail::Conn> acquire();
  // The same for the read connection; the one connection when the
  // database was opened read-only.
  common::Result<detail::Conn> acquireRead();

  // Where the index-log lines go; the callback must be safe to call from
  // several tasks at once. An empty function turns logging off.
  void SetLogf(LogFn fn);
  [[gnu::format(printf, 2, 3)]] void logf(const char* fmt, ...) const;

 private:
  Database(sqlite3* db, std::string path, sqlite3* reader)
      : db_(db), path_(std::move(path)), separateReader_(reader != nullptr), rdb_(reader) {}

  std::mutex connMu_;
  sqlite3* db_;                  // null once closed; guarded by connMu_
  detail::StmtCache stmts_;      // guarded by connMu_, reached through a held Conn
  const std::string path_;

  const bool separateReader_;
  std::mutex readMu_;
  sqlite3* rdb_;                 // null once closed; guarded by readMu_
  detail::StmtCache readStmts_;  // guarded by readMu_

  mutable std::mutex logMu_;
  std::shared_ptr<const LogFn> logf_;
};

}  // namespace store
