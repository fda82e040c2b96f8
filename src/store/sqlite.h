// A thin RAII layer over SQLite's C interface: prepared statements with
// bound parameters, errors as values.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.h"

namespace store::sql {

// The connection's last error ("no such table: x", "unable to open database file: ..."),
// with code DamagedIndex when SQLite found the file damaged.
// The full-text engine's API of a connection, to register tokenizers;
// null when the engine is missing or too old.
fts5_api* fts5Api(sqlite3* db);

common::Error lastError(sqlite3* db);

common::Status exec(sqlite3* db, const char* sql);

// A bound parameter of a statement built at run time.
using Arg = std::variant<int64_t, std::string>;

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
  // Binds args to parameters 1..n.
  Stmt& bindAll(const std::vector<Arg>& args);

  // true: a row is ready; false: done.
  common::Result<bool> step();
  // Runs a statement that returns no rows.
  common::Status run();
  void reset();

  int64_t int64(int col) const { return sqlite3_column_int64(s_, col); }
  std::string_view text(int col) const;
  std::string_view blob(int col) const;

 private:
  Stmt(sqlite3_stmt* s, sqlite3* db) : s_(s), db_(db) {}
  sqlite3_stmt* s_ = nullptr;
  sqlite3* db_ = nullptr;
};

// Prepares sql, binds args and calls fn(row) for each row until fn returns
// false or the rows end. Errors of preparing or stepping are returned.
template <class Fn>
common::Status forEachRow(sqlite3* db, const std::string& sql, const std::vector<Arg>& args,
                          Fn&& fn) {
  auto st = Stmt::prepare(db, sql);
  if (!st) return std::unexpected(st.error());
  st->bindAll(args);
  for (;;) {
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row || !fn(static_cast<const Stmt&>(*st))) return {};
  }
}

// Resets a reused statement when the use ends, so it holds no read lock
// and no stale bindings.
class Using {
 public:
  explicit Using(Stmt& s) : s_(s) {}
  ~Using() { s_.reset(); }
  Using(const Using&) = delete;
  Using& operator=(const Using&) = delete;
  Stmt* operator->() { return &s_; }
  Stmt& operator*() { return s_; }

 private:
  Stmt& s_;
};

}  // namespace store::sql
