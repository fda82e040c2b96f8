#include "store/writer.h"

#include "store/rows.h"
#include "store/store.h"

namespace store {

using common::Result;
using common::Status;

Result<Writer> Writer::Begin(Store& store) {
  auto c = store.acquire();
  if (!c) return std::unexpected(c.error());
  auto tx = detail::Tx::Begin(std::move(*c));
  if (!tx) return std::unexpected(tx.error());
  return Writer(std::move(*tx));
}

// Runs one file's statements inside a savepoint, so a failure part-way
// (the old text already out of fts, the row not yet updated) leaves no
// trace for the batch's commit to keep.
template <class Fn>
Status Writer::whole(Fn&& write) {
  lost_ = 0;
  if (!tx_.open()) return common::fail(detail::kTxDone);
  detail::Conn& c = tx_.conn();
  auto step = [&](const char* q) -> Status {
    auto st = c.prepared(q);
    if (!st) return std::unexpected(st.error());
    sql::Using use(**st);
    return use->run();
  };
  if (auto s = step("SAVEPOINT f"); !s) return s;
  Status s = write(c);
  // Releasing writes out the full-text index's pending terms: it can fail too.
  if (s) s = step("RELEASE f");
  if (s) {
    ++sinceCommit_;
    return s;
  }
  if (sqlite3_get_autocommit(c.db())) {
    // SQLite rolled the whole transaction back: begin again.
    lost_ = sinceCommit_;
    sinceCommit_ = 0;
    (void)sql::exec(c.db(), "BEGIN");
  } else {
    (void)step("ROLLBACK TO f");
    (void)step("RELEASE f");
  }
  return s;
}

Status Writer::Upsert(const std::string& path, std::string_view content, int64_t mtime,
                      int64_t size, const std::string* vecBlob) {
  return whole([&](detail::Conn& c) {
    return detail::upsertFile(c, path, content, mtime, size, vecBlob);
  });
}

Status Writer::Delete(const FileMeta& m) {
  return whole([&](detail::Conn& c) { return detail::deleteFile(c, m); });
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
