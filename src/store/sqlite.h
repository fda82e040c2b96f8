// A thin RAII layer over SQLite's C interface: prepared statements with
// bound parameters, errors as values.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"

namespace store::sql {

// The connection's last error ("no such table: x", "unable to open database file: ...").
common::Error lastError(sqlite3* db);

common::Status exec(sqlite3* db, const char* sql);

class Stmt {
 public:
  Stmt() = default;
  ~Stmt();
  Stmt(Stmt&& o) noexcept : s_(o.s_), db_(o.db_) { o.s_ = nullptr; }
  Stmt& operator=(Stmt&& o) noexcept;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  static common::Result<Stmt> prepare(sqlite3* db, std::string_view sql);

  // Parameters are numbered from 1, as in SQLite.
  Stmt& bind(int i, int64_t v);
  Stmt& bind(int i, std::string_view text);
  Stmt& bindBlob(int i, std::string_view bytes);
  Stmt& bindNull(int i);

  // true: a row is ready; false: done.
  common::Result<bool> step();
  // Runs a statement that returns no rows.
  common::Status run();
  void reset();

  int64_t int64(int col) const { return sqlite3_column_int64(s_, col); }
  double real(int col) const { return sqlite3_column_double(s_, col); }
  std::string_view text(int col) const;
  std::string_view blob(int col) const;

 private:
  Stmt(sqlite3_stmt* s, sqlite3* db) : s_(s), db_(db) {}
  sqlite3_stmt* s_ = nullptr;
  sqlite3* db_ = nullptr;
};

}  // namespace store::sql
