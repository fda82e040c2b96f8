#include "store/indexing/bulk_load.h"

#include <functional>
#include <string>
#include <utility>

#include "store/connection.h"
#include "store/indexing/batches.h"
#include "store/sqlite.h"

namespace store {
namespace {

using common::Result;
using common::Status;

// The full-text tables written with every file.
constexpr const char* kTables[] = {"fts", "bigrams"};

// FTS5's defaults, and the wide ones: a level is merged once 16 of its
// segments are there rather than 4, which halves the passes over the data
// of a first run (20,000 files: 8 saved half as much; searches in the
// middle of a first run read more segments).
constexpr int64_t kAutomerge = 4, kCrisismerge = 16;
constexpr int64_t kBulkAutomerge = 16, kBulkCrisismerge = 64;

// Pages of merged output per step of the final merge: about 16 MB, well
// under a second, so that a stop is not kept waiting.
constexpr int64_t kMergePages = 4000;

// A table's special command ('automerge', 'merge'…) with its value.
Status command(sqlite3* db, const char* table, const char* name, int64_t value) {
  const std::string sql =
      std::string("INSERT INTO ") + table + "(" + table + ", rank) VALUES(?1, ?2)";
  auto st = sql::Stmt::prepare(db, sql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, name).bind(2, value);
  return st->run();
}

Status setMerging(sqlite3* db, int64_t automerge, int64_t crisismerge) {
  for (const char* t : kTables) {
    if (auto s = command(db, t, "automerge", automerge); !s) return s;
    if (auto s = command(db, t, "crisismerge", crisismerge); !s) return s;
  }
  return {};
}

// A pragma's value as it reads back (one integer row).
Result<int64_t> pragmaValue(sqlite3* db, const char* sqlText) {
  int64_t v = 0;
  auto s = sql::forEachRow(db, sqlText, {}, [&](const sql::Stmt& r) {
    v = r.int64(0);
    return false;
  });
  if (!s) return std::unexpected(s.error());
  return v;
}

constexpr int64_t kBulkCheckpointPages = 10000;

}  // namespace

Result<BulkWriting> BulkWriting::Begin(Database& db) {
  auto c = db.acquire();
  if (!c) return std::unexpected(c.error());
  auto secure = pragmaValue(c->db(), "PRAGMA secure_delete");
  if (!secure) return std::unexpected(secure.error());
  auto checkpoint = pragmaValue(c->db(), "PRAGMA wal_autocheckpoint");
  if (!checkpoint) return std::unexpected(checkpoint.error());
  BulkWriting w(db, *secure, *checkpoint);
  const std::string set = "PRAGMA secure_delete=0; PRAGMA wal_autocheckpoint=" +
                          std::to_string(kBulkCheckpointPages);
  if (auto s = sql::exec(c->db(), set.c_str()); !s) return std::unexpected(s.error());
  return w;
}

Status BulkWriting::Restore() {
  Database* db = std::exchange(db_, nullptr);
  if (!db) return {};
  auto c = db->acquire();
  if (!c) return std::unexpected(c.error());
  const std::string set = "PRAGMA secure_delete=" + std::to_string(secureDelete_) +
                          "; PRAGMA wal_autocheckpoint=" + std::to_string(checkpoint_);
  return sql::exec(c->db(), set.c_str());
}

Result<bool> InBulkLoad(Database& db) {
  auto c = db.acquire();
  if (!c) return std::unexpected(c.error());
  bool bulk = false;
  auto s = sql::forEachRow(c->db(), "SELECT v FROM fts_config WHERE k = 'automerge'", {},
                           [&](const sql::Stmt& r) {
                             bulk = r.int64(0) == kBulkAutomerge;
                             return false;
                           });
  if (!s) return std::unexpected(s.error());
  return bulk;
}

Status BeginBulkLoad(Database& db) {
  auto c = db.acquire();
  if (!c) return std::unexpected(c.error());
  auto tx = detail::Tx::Begin(std::move(*c));
  if (!tx) return std::unexpected(tx.error());
  if (auto s = setMerging(tx->db(), kBulkAutomerge, kBulkCrisismerge); !s) return s;
  return tx->Commit();
}

Result<bool> EndBulkLoad(Database& db, const std::atomic<bool>* stop,
                         const std::function<void(int64_t mb)>& progress) {
  // A step writes each merged page once and removes the page it replaces:
  // two changes per page.
  int64_t earlier = 0;  // changes of the tables merged before
  auto report = [&](int64_t changes) {
    if (progress) progress((earlier + changes) / 2 * 4096 / (1 << 20));
  };
  report(0);
  for (const char* t : kTables) {
    // The first step gathers every segment into one merge (as 'optimize'
    // does), the next ones carry it on; a step that changes nothing ends it.
    bool first = true;
    auto merged = inBatches(
        db,
        [&](detail::Conn& c) -> Result<int64_t> {
          const int64_t before = sqlite3_total_changes64(c.db());
          if (auto s = command(c.db(), t, "merge", first ? -kMergePages : kMergePages); !s) {
            return std::unexpected(s.error());
          }
          first = false;
          const int64_t changed = sqlite3_total_changes64(c.db()) - before;
          return changed < 2 ? 0 : changed;
        },
        stop, report);
    if (!merged) return std::unexpected(merged.error());
    if (merged->stopped) return false;
    earlier += merged->done;
  }
  auto c = db.acquire();
  if (!c) return std::unexpected(c.error());
  auto tx = detail::Tx::Begin(std::move(*c));
  if (!tx) return std::unexpected(tx.error());
  if (auto s = setMerging(tx->db(), kAutomerge, kCrisismerge); !s) return std::unexpected(s.error());
  if (auto s = tx->Commit(); !s) return std::unexpected(s.error());
  // The merged segments' old pages, a tenth of the file, back to the disk
  // (an index from before auto_vacuum keeps them for later writes).
  if (auto s = sql::exec(tx->db(), "PRAGMA incremental_vacuum"); !s) return std::unexpected(s.error());
  return true;
}

}  // namespace store
