/*
 * Wraps SQLite's C calls: a Stmt is prepared, bound, stepped and read column by column, and
 * failing calls come back as common::Error values built by lastError. That function reads the
 * connection's latest error, so it must run before another call on the same connection replaces
 * it. A Stmt owns its handle and finalizes it once.
 */
#include "store/sqlite.h"

#include <cstring>

namespace store::sql {

fts5_api* fts5Api(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) != SQLITE_OK) return nullptr;
  // fts5() writes its API pointer through this address during the step; the type string must match
  // the one FTS5 expects, or api stays null.
  sqlite3_bind_pointer(st, 1, &api, "fts5_api_ptr", nullptr);
  sqlite3_step(st);
  sqlite3_finalize(st);
  return api && api->iVersion >= 2 ? api : nullptr;
}

common::Error lastError(sqlite3* db) {
  if (!db) return {"out of memory"};
  std::string m = sqlite3_errmsg(db);
  // The low byte is the primary code, so extended codes reach the cases below: SQLITE_IOERR_WRITE,
  // 778, becomes 10, SQLITE_IOERR.
  const int rc = sqlite3_errcode(db) & 0xff;
  common::ErrorCode code = common::ErrorCode::None;
  switch (rc) {
    // Damage can show at any read, long after opening; callers act on it
    // wherever it surfaces.
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: code = common::ErrorCode::DamagedIndex; break;
    case SQLITE_FULL: code = common::ErrorCode::DiskFull; break;
    case SQLITE_IOERR:
      code = common::codeOfErrno(sqlite3_system_errno(db)) == common::ErrorCode::DiskFull
                 ? common::ErrorCode::DiskFull
                 : common::ErrorCode::DiskError;
      break;
    case SQLITE_READONLY:
    case SQLITE_PERM: code = common::ErrorCode::NoAccess; break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: code = common::ErrorCode::Busy; break;
    case SQLITE_CANTOPEN:
      if (int e = sqlite3_system_errno(db)) {
        m += std::string(": ") + std::strerror(e);
        code = common::codeOfErrno(e);
      }
      break;
    default: break;
  }
  return {m, code};
}

common::Status exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return std::unexpected(lastError(db));
  }
  return {};
}

Stmt::~Stmt() {
  if (s_) sqlite3_finalize(s_);
}

Stmt& Stmt::operator=(Stmt&& o) noexcept {
  if (this != &o) {
    if (s_) sqlite3_finalize(s_);
    s_ = o.s_;
    db_ = o.db_;
    // Without this, o's destructor would finalize the handle taken over here.
    o.s_ = nullptr;
  }
  return *this;
}

common::Result<Stmt> Stmt::prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK) {
    return std::unexpected(lastError(db));
  }
  return Stmt(s, db);
}

Stmt& Stmt::bind(int i, int64_t v) {
  sqlite3_bind_int64(s_, i, v);
  return *this;
}

Stmt& Stmt::bind(int i, std::string_view t) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so t need not outlive the call.
  sqlite3_bind_text64(s_, i, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}

Stmt& Stmt::bindBlob(int i, std::string_view b) {
  sqlite3_bind_blob64(s_, i, b.data(), b.size(), SQLITE_TRANSIENT);
  return *this;
}

Stmt& Stmt::bindAll(const std::vector<Arg>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    // SQL parameters count from 1: args[0] goes to ?1.
    const int idx = static_cast<int>(i) + 1;
    if (const auto* n = std::get_if<int64_t>(&args[i])) {
      bind(idx, *n);
    } else {
      bind(idx, std::get<std::string>(args[i]));
    }
  }
  return *this;
}

common::Result<bool> Stmt::step() {
  int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(lastError(db_));
}

common::Status Stmt::run() {
  // Takes a single step and ignores a row if one comes, which suits statements run for their
  // effect.
  auto r = step();
  if (!r) return std::unexpected(r.error());
  return {};
}

void Stmt::reset() {
  sqlite3_reset(s_);
  // sqlite3_reset keeps the bindings; once cleared, a parameter not bound again is NULL.
  sqlite3_clear_bindings(s_);
}

std::string_view Stmt::text(int col) const {
  // The view points into SQLite's memory and ends with the next step or reset. The length is asked
  // after the text, so it counts the UTF-8 form.
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
  return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(s_, col))) : std::string_view{};
}

std::string_view Stmt::blob(int col) const {
  auto* p = static_cast<const char*>(sqlite3_column_blob(s_, col));
  // A zero-length blob also gives a null pointer, so it and NULL both read as empty.
  return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(s_, col))) : std::string_view{};
}

}  // namespace store::sql
