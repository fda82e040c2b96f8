#include "store/indexing/backfill.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

#include "store/indexing/batches.h"
#include "store/rows.h"
#include "store/semantic.h"
#include "store/sqlite.h"

namespace store {

using common::Result;

Result<int64_t> FillBigrams(Database& db) {
  auto b = inBatches(db, [](detail::Conn& c) { return detail::fillBigramsBatch(c, 500); });
  if (!b) return std::unexpected(b.error());
  return b->done;
}

Result<bool> Refold(Database& db, const std::atomic<bool>* stop,
                    const std::function<void(int64_t done, int64_t total)>& progress) {
  constexpr int64_t kRefoldBatch = 200;
  int64_t total = 0;
  {
    auto c = db.acquire();
    if (!c) return std::unexpected(c.error());
    auto n = detail::refoldRemaining(*c);
    if (!n) return std::unexpected(n.error());
    auto folded = detail::indexFolded(*c);
    if (!folded) return std::unexpected(folded.error());
    if (*folded) return true;
    total = *n;
  }
  if (progress) progress(0, total);
  auto b = inBatches(
      db, [](detail::Conn& c) { return detail::refoldBatch(c, kRefoldBatch); }, stop, [&](int64_t done) {
    if (progress) progress(std::min(done, total), total);
  });
  if (!b) return std::unexpected(b.error());
  if (b->stopped) return false;
  db.logf("索引已升级为繁简、全半角互通匹配：%lld 个文件", static_cast<long long>(b->done));
  // The plain tables' pages are free now, nearly half the file: given back
  // to the disk, and the journal that copying them filled emptied. The
  // index is whole either way.
  auto c = db.acquire();
  if (!c) return std::unexpected(c.error());
  if (auto s = sql::exec(c->db(), "VACUUM"); !s) {
    db.logf("索引升级后整理空间失败：%s", s.error().message.c_str());
  } else {
    (void)sql::exec(c->db(), "PRAGMA wal_checkpoint(TRUNCATE)");
  }
  return true;
}

Result<int64_t> FillPinyin(Database& db) {
  auto b = inBatches(db, [](detail::Conn& c) { return detail::fillPinyinBatch(c, 1000); });
  if (!b) return std::unexpected(b.error());
  return b->done;
}

namespace {

constexpr size_t kBackfillBatch = 200;

struct Pending {
  int64_t id;
  std::string name;
  std::string content;
};

}  // namespace

Result<int64_t> BackfillVectors(Database& db) {
  std::vector<Pending> todo;
  {
    auto c = db.acquire();
    if (!c) return std::unexpected(c.error());
    // Most runs leave nothing to backfill. Asking with row ids alone scans the
    // path index, not every row's stored text, which an unchanged re-run
    // would otherwise pay for in full; the vectors' ids are read from their
    // own index ("+" keeps SQLite from looking each one up in the table).
    bool any = false;
    auto probe = sql::forEachRow(c->db(),
                                 "SELECT 1 FROM files WHERE id NOT IN (SELECT +file_id FROM vecs) LIMIT 1",
                                 {}, [&](const sql::Stmt&) {
                                   any = true;
                                   return false;
                                 });
    if (!probe) return std::unexpected(probe.error());
    if (!any) return 0;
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
    auto c = db.acquire();
    if (!c) return std::unexpected(c.error());
    auto tx = detail::Tx::Begin(std::move(*c));
    if (!tx) return std::unexpected(tx.error());
    const size_t end = std::min(todo.size(), i + kBackfillBatch);
    for (size_t k = i; k < end; ++k) {
      const std::string blob = encodeVecs(fileVectors(todo[k].name, todo[k].content));
      if (auto s = detail::storeVecBlob(tx->conn(), todo[k].id, blob); !s) {
        tx->Rollback();
        return std::unexpected(s.error());
      }
    }
    if (auto s = tx->Commit(); !s) return std::unexpected(s.error());
    done += static_cast<int64_t>(end - i);
  }
  if (done > 0) db.logf("语义向量补建完成：%lld 个文件", static_cast<long long>(done));
  return done;
}

}  // namespace store
