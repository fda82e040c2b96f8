// Meaning vectors for the files stored without them.
#include <algorithm>

#include "store/rows.h"
#include "store/semantic.h"
#include "store/store.h"

namespace store {

using common::Result;

namespace {

// Files per transaction. The connection is taken anew for each batch, so other writers can get in
// between: 450 files go as 200, 200 and 50.
constexpr size_t kBackfillBatch = 200;

// Owns its strings, because the views a statement gives do not outlast its next step.
struct pending {
  int64_t id;
  std::string name;
  std::string content;
};

}  // namespace

// Collects the files first, then writes their vectors in batches. The text of all waiting files is
// in memory at once. When a batch fails, the earlier ones stay committed, and a later call finds
// just the files still missing.
Result<int64_t> Store::BackfillVectors() {
  std::vector<pending> todo;
  {
    // Held only within this block; the batches below acquire the connection again.
    auto c = acquire();
    if (!c) return std::unexpected(c.error());
    // Most runs leave nothing to backfill. Asking with row ids alone scans the
    // path index, not every row's stored text, which an unchanged re-run
    // would otherwise pay for in full.
    bool any = false;
    auto probe = sql::forEachRow(c->db(),
                                 "SELECT 1 FROM files WHERE id NOT IN (SELECT file_id FROM vecs) LIMIT 1",
                                 {}, [&](const sql::Stmt&) {
                                   // One row is enough to know there is work, so the callback
                                   // stops the reading.
                                   any = true;
                                   return false;
                                 });
    if (!probe) return std::unexpected(probe.error());
    if (!any) return 0;
    // The join leaves v.file_id null where a file has no vecs row.
    auto st = sql::Stmt::prepare(c->db(),
                                 "SELECT f.id, f.name, f.content FROM files f\n"
                                 "\t\tLEFT JOIN vecs v ON v.file_id = f.id WHERE v.file_id IS NULL");
    if (!st) return std::unexpected(st.error());
    for (;;) {
      auto row = st->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      todo.push_back({st->int64(0), std::string(st->text(1)), std::string(st->text(2))});
    }
  }
  int64_t done = 0;
  for (size_t i = 0; i < todo.size(); i += kBackfillBatch) {
    auto c = acquire();
    if (!c) return std::unexpected(c.error());
    auto tx = detail::Tx::Begin(std::move(*c));
    if (!tx) return std::unexpected(tx.error());
    const size_t end = std::min(todo.size(), i + kBackfillBatch);
    for (size_t k = i; k < end; ++k) {
      const std::string blob = encodeVecs(fileVectors(todo[k].name, todo[k].content));
      if (auto s = detail::storeVecBlob(tx->conn(), todo[k].id, blob); !s) {
        // Takes back this batch only.
        tx->Rollback();
        return std::unexpected(s.error());
      }
    }
    if (auto s = tx->Commit(); !s) return std::unexpected(s.error());
    // Counted after the commit, so files of a failed batch never enter the sum.
    done += static_cast<int64_t>(end - i);
  }
  if (done > 0) logf("语义向量补建完成：%lld 个文件", static_cast<long long>(done));
  return done;
}

}  // namespace store
