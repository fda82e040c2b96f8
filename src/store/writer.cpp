#include "store/writer.h"

#include "store/rows.h"
#include "store/sqlite.h"

namespace store {

using common::Result;
using common::Status;

Result<Writer> Writer::Begin(Database& db) {
  auto c = db.acquire();
  if (!c) return std::unexpected(c.error());
  auto tx = detail::Tx::Begin(std::move(*c));
  if (!tx) return std::unexpected(tx.error());
  return Writer(std::move(*tx));
}

// Runs one file's statements so that the file lands whole or not at all.
// Not through a savepoint: FTS5 writes its pending terms out as a segment
// at every savepoint, and one segment per file, merged over and over, was
// most of a run's cost. The files row is written first by one statement;
// a failure after it (the old text already out of fts, the new one not yet
// in) is taken back by dropping the transaction, whose earlier writes are
// then reported lost, as when SQLite drops it itself on a full disk.
template <class Fn>
Status Writer::whole(Fn&& write) {
  lost_ = 0;
  if (!tx_.open()) return common::fail(detail::kTxDone);
  detail::Conn& c = tx_.conn();
  bool changed = false;
  Status s = write(c, changed);
  if (s) {
    ++sinceCommit_;
    return s;
  }
  const bool dropped = sqlite3_get_autocommit(c.db()) != 0;
  if (!dropped && !changed) return s;  // nothing of the file was written
  if (!dropped) (void)sql::exec(c.db(), "ROLLBACK");
  lost_ = sinceCommit_;
  sinceCommit_ = 0;
  // Without a transaction each later statement would commit on its own,
  // and a file could land half written: the writer ends instead.
  if (auto b = sql::exec(c.db(), "BEGIN"); !b) {
    tx_.Rollback();
    return common::wrap("begin: ", b.error());
  }
  return s;
}

Status Writer::Upsert(const std::string& path, std::string_view content, int64_t mtime,
                      int64_t size, const std::string* vecBlob) {
  return whole([&](detail::Conn& c, bool& changed) {
    return detail::upsertFile(c, path, content, mtime, size, vecBlob, changed);
  });
}

Status Writer::Delete(const FileMeta& m) {
  return whole([&](detail::Conn& c, bool& changed) { return detail::deleteFile(c, m, changed); });
}

Status Writer::Commit() {
  sinceCommit_ = 0;
  return tx_.Commit();
}

void Writer::Rollback() {
  sinceCommit_ = 0;
  tx_.Rollback();
}

}  // namespace store
