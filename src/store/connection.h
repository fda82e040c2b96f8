// A connection of the database while held: one statement, result set or
// transaction at a time. The database has two, each under its own lock:
// the write connection and the read connection (see store/database.h).
// Internal to the store; callers go through Store and Writer.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/error.h"
#include "store/sqlite.h"

namespace store::detail {

inline constexpr const char* kTxDone =
    "sql: transaction has already been committed or rolled back";

// Statements prepared once per connection, kept until it closes.
using StmtCache = std::unordered_map<std::string, std::unique_ptr<sql::Stmt>>;

// Exclusive use of one connection. The statement cache is reachable only
// through a held connection, so it is only ever touched under the lock.
class Conn {
 public:
  // lock holds the mutex that guards db and cache (Database::acquire).
  Conn(std::unique_lock<std::mutex> lock, sqlite3* db, StmtCache& cache)
      : lock_(std::move(lock)), db_(db), cache_(&cache) {}

  sqlite3* db() const { return db_; }

  // A cached statement; the caller resets it after use (sql::Using).
  common::Result<sql::Stmt*> prepared(const char* sqlText);

  // Lets the connection go before the holder ends.
  void release() { lock_.unlock(); }

 private:
  std::unique_lock<std::mutex> lock_;
  sqlite3* db_;
  StmtCache* cache_;
};

// A transaction holds the connection from begin to commit or rollback;
// one left open is rolled back when destroyed.
class Tx {
 public:
  static common::Result<Tx> Begin(Conn c);
  Tx(Tx&& o) noexcept : conn_(std::move(o.conn_)), open_(std::exchange(o.open_, false)) {}
  Tx& operator=(Tx&&) = delete;
  ~Tx() { Rollback(); }

  Conn& conn() { return conn_; }
  sqlite3* db() const { return conn_.db(); }
  bool open() const { return open_; }
  common::Status Commit();
  void Rollback();

 private:
  explicit Tx(Conn c) : conn_(std::move(c)) {}
  Conn conn_;
  bool open_ = true;
};

}  // namespace store::detail
