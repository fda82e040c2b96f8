// The single writer's statements: one file in, one file out, keeping the
// external-content full-text table in step by hand.
#include "platform/paths.h"
#include "store/sqlite.h"
#include "store/store.h"

namespace store {

using common::Status;

namespace {

// Runs one cached statement with the given binder.
template <class Bind>
Status runPrepared(Store& s, sqlite3* db, const char* q, Bind&& bind) {
  auto st = s.prepared(db, q);
  if (!st) return std::unexpected(st.error());
  // Resets the cached statement on every way out, so its next user finds it ready. Binding and
  // running happen within this one call, while the caller's text is still alive.
  sql::Using use(**st);
  bind(*use);
  return use->run();
}

// The rowid is the files id, which ties a full-text entry to its row.
Status insertFTS(Store& s, sqlite3* db, int64_t id, std::string_view name,
                 std::string_view content) {
  return runPrepared(s, db, "INSERT INTO fts(rowid, name, content) VALUES(?,?,?)",
                     [&](sql::Stmt& st) { st.bind(1, id).bind(2, name).bind(3, content); });
}

// The 'delete' command of FTS5 finds the entries to remove by tokenizing the values given here.
// They must be exactly the name and content indexed before; other text would leave old terms
// behind.
Status deleteFTS(Store& s, sqlite3* db, int64_t id, std::string_view name,
                 std::string_view content) {
  return runPrepared(s, db, "INSERT INTO fts(fts, rowid, name, content) VALUES('delete',?,?,?)",
                     [&](sql::Stmt& st) { st.bind(1, id).bind(2, name).bind(3, content); });
}

}  // namespace

// Replaces a file under its existing id, or adds it under a new one. A failure returns at once and
// leaves the statements already run in tx, so the caller has to roll back to avoid a half-written
// file.
Status Store::upsertTx(Tx& tx, const std::string& path, std::string_view content, int64_t mtime,
                       int64_t size, const std::string* vecBlob) {
  sqlite3* db = tx.db();
  const std::string_view name = platform::baseName(path);
  const std::string ext = platform::extOf(name);

  int64_t id = 0;
  std::string oldName, oldContent;
  bool found = false;
  {
    auto sel = prepared(db, "SELECT id, name, content FROM files WHERE path=?");
    if (!sel) return std::unexpected(sel.error());
    sql::Using use(**sel);
    use->bind(1, path);
    auto row = use->step();
    if (row && *row) {
      found = true;
      id = use->int64(0);
      // Copied, because the views end when the statement is reset at the close of this block, and
      // the old text is needed after that.
      oldName = use->text(1);
      oldContent = use->text(2);
    }
  }
  if (!found) {
    if (auto s = runPrepared(*this, db,
                             "INSERT INTO files(path, name, ext, mtime, size, content) "
                             "VALUES(?,?,?,?,?,?)",
                             [&](sql::Stmt& st) {
                               st.bind(1, path).bind(2, name).bind(3, ext).bind(4, mtime)
                                   .bind(5, size).bind(6, content);
                             });
        !s) {
      return s;
    }
    // Read before insertFTS, whose own insert on this connection may change the value.
    id = sqlite3_last_insert_rowid(db);
  } else {
    // The old terms go out while the old text is at hand; the update then overwrites the row, and
    // insertFTS adds the new terms under the same id.
    if (auto s = deleteFTS(*this, db, id, oldName, oldContent); !s) return s;
    if (auto s = runPrepared(*this, db,
                             "UPDATE files SET name=?, ext=?, mtime=?, size=?, content=? WHERE id=?",
                             [&](sql::Stmt& st) {
                               st.bind(1, name).bind(2, ext).bind(3, mtime).bind(4, size)
                                   .bind(5, content).bind(6, id);
                             });
        !s) {
      return s;
    }
  }
  if (auto s = insertFTS(*this, db, id, name, content); !s) return s;
  // A blob computed ahead is stored as it is; null has the vectors made from name and content
  // here.
  return vecBlob ? storeVecBlobTx(tx, id, *vecBlob) : storeVecTx(tx, id, name, content);
}

Status Store::deleteTx(Tx& tx, const FileMeta& m) {
  sqlite3* db = tx.db();
  std::string name, content;
  {
    auto sel = prepared(db, "SELECT name, content FROM files WHERE id=?");
    if (!sel) return std::unexpected(sel.error());
    sql::Using use(**sel);
    use->bind(1, m.ID);
    auto row = use->step();
    if (!row) return std::unexpected(row.error());
    // Without the row there is no old text, and so no way to take its terms out of fts.
    if (!*row) return common::fail("sql: no rows in result set");
    name = use->text(0);
    content = use->text(1);
  }
  auto byId = [&](const char* q) {
    return runPrepared(*this, db, q, [&](sql::Stmt& st) { st.bind(1, m.ID); });
  };
  // All three deletions run even if one fails, and the earliest failure is reported. If only the
  // second fails, the files row is gone although an error returns, so the caller must roll back.
  Status first = deleteFTS(*this, db, m.ID, name, content);
  Status second = byId("DELETE FROM vecs WHERE file_id=?");
  Status third = byId("DELETE FROM files WHERE id=?");
  if (!first) return first;
  if (!second) return second;
  return third;
}

}  // namespace store
