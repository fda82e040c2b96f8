// The single writer's statements: one file in, one file out, keeping the
// external-content full-text table in step by hand.
#include "platform/paths.h"
#include "store/sqlite.h"
#include "store/store.h"

namespace store {

using common::Status;

namespace {

Status insertFTS(sqlite3* db, int64_t id, std::string_view name, std::string_view content) {
  auto st = sql::Stmt::prepare(db, "INSERT INTO fts(rowid, name, content) VALUES(?,?,?)");
  if (!st) return std::unexpected(st.error());
  return st->bind(1, id).bind(2, name).bind(3, content).run();
}

Status deleteFTS(sqlite3* db, int64_t id, std::string_view name, std::string_view content) {
  auto st = sql::Stmt::prepare(
      db, "INSERT INTO fts(fts, rowid, name, content) VALUES('delete',?,?,?)");
  if (!st) return std::unexpected(st.error());
  return st->bind(1, id).bind(2, name).bind(3, content).run();
}

}  // namespace

Status Store::upsertTx(Tx& tx, const std::string& path, std::string_view content, int64_t mtime,
                       int64_t size) {
  sqlite3* db = tx.db();
  const std::string_view name = platform::baseName(path);
  const std::string ext = platform::extOf(name);

  auto sel = sql::Stmt::prepare(db, "SELECT id, name, content FROM files WHERE path=?");
  if (!sel) return std::unexpected(sel.error());
  sel->bind(1, path);
  auto row = sel->step();
  if (!row || !*row) {
    auto ins = sql::Stmt::prepare(
        db, "INSERT INTO files(path, name, ext, mtime, size, content) VALUES(?,?,?,?,?,?)");
    if (!ins) return std::unexpected(ins.error());
    if (auto s = ins->bind(1, path).bind(2, name).bind(3, ext).bind(4, mtime).bind(5, size)
                     .bind(6, content).run();
        !s) {
      return s;
    }
    const int64_t id = sqlite3_last_insert_rowid(db);
    if (auto s = insertFTS(db, id, name, content); !s) return s;
    return storeVecTx(tx, id, name, content);
  }
  const int64_t id = sel->int64(0);
  const std::string oldName(sel->text(1));
  const std::string oldContent(sel->text(2));
  sel->reset();
  if (auto s = deleteFTS(db, id, oldName, oldContent); !s) return s;
  auto upd = sql::Stmt::prepare(
      db, "UPDATE files SET name=?, ext=?, mtime=?, size=?, content=? WHERE id=?");
  if (!upd) return std::unexpected(upd.error());
  if (auto s = upd->bind(1, name).bind(2, ext).bind(3, mtime).bind(4, size).bind(5, content)
                   .bind(6, id).run();
      !s) {
    return s;
  }
  if (auto s = insertFTS(db, id, name, content); !s) return s;
  return storeVecTx(tx, id, name, content);
}

Status Store::deleteTx(Tx& tx, const FileMeta& m) {
  sqlite3* db = tx.db();
  auto sel = sql::Stmt::prepare(db, "SELECT name, content FROM files WHERE id=?");
  if (!sel) return std::unexpected(sel.error());
  sel->bind(1, m.ID);
  auto row = sel->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return common::fail("sql: no rows in result set");
  const std::string name(sel->text(0));
  const std::string content(sel->text(1));
  sel->reset();
  Status first = deleteFTS(db, m.ID, name, content);
  auto del = [&](const char* q) -> Status {
    auto st = sql::Stmt::prepare(db, q);
    if (!st) return std::unexpected(st.error());
    return st->bind(1, m.ID).run();
  };
  Status s2 = del("DELETE FROM vecs WHERE file_id=?");
  Status s3 = del("DELETE FROM files WHERE id=?");
  if (!first) return first;
  if (!s2) return s2;
  return s3;
}

}  // namespace store
