/*
 * Opens the index database and passes each operation on to it, handing failures back as values.
 * Search, Count and ContentOf borrow the read connection for one call, while CheckIntegrity and
 * ExecForTesting take the other one through acquire. Index runs and the recognition and backfill
 * work receive the whole database instead of a connection. The synonyms read in Open stay fixed
 * for the life of the store and go into each search.
 */
#include "store/store.h"

#include <ctime>
#include <filesystem>

#include "platform/paths.h"
#include "store/indexing/backfill.h"
#include "store/search/search.h"
#include "store/sqlite.h"

namespace store {

using common::Result;
using common::Status;

std::string FormatTime(int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  // A four-digit year gives 16 characters and the terminating zero, well within 32 bytes.
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M", &tm);
  return buf;
}

Result<std::unique_ptr<Store>> Store::Open(const std::string& path, OpenMode mode) {
  auto db = Database::Open(path, mode);
  if (!db) return std::unexpected(db.error());
  const std::string folder = std::filesystem::path(path).parent_path().string();
  // The synonyms file is looked for beside the database: "data/index.db" leads to synonyms.txt in
  // "data", while a bare "index.db" has an empty parent and leads to the working directory. A
  // missing file gives no groups and does not fail the opening.
  SynonymGroups synonyms = loadSynonymFile(
      folder.empty() ? std::string("synonyms.txt") : platform::joinPath(folder, "synonyms.txt"));
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<Store>(new Store(std::move(*db), std::move(synonyms)));
}

Status Store::Close() { return db_->Close(); }

Result<std::vector<Hit>> Store::Search(const std::string& query, const SearchOpts& opts) {
  auto c = db_->acquireRead();
  if (!c) return std::unexpected(c.error());
  return SearchIndex(*c, query, opts, userSynonyms_);
}

Status Store::CheckIntegrity() {
  auto c = db_->acquire();
  if (!c) return std::unexpected(c.error());
  std::string found;
  // A sound database gives the single row "ok", a damaged one a row per problem. The size is
  // tested after appending, so rows of 250 and 200 bytes make 452 and end the reading there.
  auto s = sql::forEachRow(c->db(), "PRAGMA integrity_check", {}, [&](const sql::Stmt& r) {
    if (!found.empty()) found += "; ";
    found += r.text(0);
    return found.size() < 400;
  });
  if (!s) return s;
  if (found != "ok") return common::fail("integrity_check: " + found, common::ErrorCode::DamagedIndex);
  for (const char* table : {"fts", "bigrams"}) {
    // FTS5 takes commands as inserts into a column named like the table, so this adds no row. A
    // table name cannot be a bound parameter, hence the text built from the fixed list.
    const std::string check = std::string("INSERT INTO ") + table + "(" + table + ") VALUES('integrity-check')";
    if (auto e = sql::exec(c->db(), check.c_str()); !e) {
      common::Error err = e.error();
      err.message = std::string(table) + ": " + err.message;
      // Extended codes keep the primary code in the low byte: SQLITE_CORRUPT_VTAB is 267, and 267
      // & 0xff is 11, SQLITE_CORRUPT.
      if ((sqlite3_errcode(c->db()) & 0xff) == SQLITE_CORRUPT) err.code = common::ErrorCode::DamagedIndex;
      return std::unexpected(err);
    }
  }
  return {};
}

Result<int64_t> Store::Count() {
  auto c = db_->acquireRead();
  if (!c) return std::unexpected(c.error());
  auto st = sql::Stmt::prepare(c->db(), "SELECT COUNT(*) FROM files");
  if (!st) return std::unexpected(st.error());
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  // COUNT(*) gives a row even for an empty table.
  return *row ? st->int64(0) : 0;
}

RunOutcome Store::IndexRoots(const IndexOptions& opts) { return IndexRun(*db_, opts).Run(); }

RunOutcome Store::IndexPaths(const std::vector<std::string>& paths, const IndexOptions& opts) {
  return IndexRun(*db_, opts).RunPaths(paths);
}

Result<std::string> Store::ContentOf(int64_t id) {
  auto c = db_->acquireRead();
  if (!c) return std::unexpected(c.error());
  return ReadContent(*c, id);
}

// The store:: prefix is needed: inside the class the bare name would find this member, which takes
// no argument. The same holds for the forwards below.
Result<int64_t> Store::FillBigrams() { return store::FillBigrams(*db_); }

Result<int64_t> Store::PendingRecognition() { return store::PendingRecognition(*db_); }

Result<RecognitionTally> Store::Recognise(const RecognitionHooks& hooks) { return store::RecognisePending(*db_, hooks); }

Result<bool> Store::HoldsRecognisedText(int64_t id) { return store::HoldsRecognisedText(*db_, id); }

Result<int64_t> Store::BackfillVectors() { return store::BackfillVectors(*db_); }

Result<std::unordered_map<std::string, FileMeta>> Store::Existing() { return ExistingFiles(*db_); }

void Store::SetLogf(LogFn fn) { db_->SetLogf(std::move(fn)); }

Status Store::ExecForTesting(const std::string& sqlText) {
  auto c = db_->acquire();
  if (!c) return std::unexpected(c.error());
  return sql::exec(c->db(), sqlText.c_str());
}

}  // namespace store
