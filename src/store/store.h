// The store handle: one SQLite database, one connection shared by every
// task of the program and held exclusively by one statement, result set
// or transaction at a time.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/error.h"
#include "store/connection.h"
#include "store/records.h"
#include "store/synonyms.h"

namespace store {

// Formats Unix seconds in the local zone as "2024/03/05 14:07".
std::string FormatTime(int64_t unixSeconds);

using LogFn = std::function<void(const std::string& line)>;
// done, total (0 while scanning), the file or root concerned. Called from
// several tasks at once and very often: the receiver throttles.
using ProgressFn = std::function<void(int64_t done, int64_t total, const std::string& path)>;

struct RunOutcome {
  IndexStats stats;
  std::optional<common::Error> error;  // the counters are valid up to the error
  // Roots that were missing, not folders or not listable: skipped, and
  // their rows kept (an unplugged disk must not lose its index).
  std::vector<std::string> unreachable;
};
using ExcludeList = std::shared_ptr<const std::vector<std::string>>;

struct IndexOptions;  // store/index_run.h

inline constexpr int64_t kDefaultMaxFileSize = 67108864;

// An index file that SQLite finds damaged or that is not a database at all.
inline bool IsDamaged(const common::Error& e) { return e.code == common::ErrorCode::DamagedIndex; }

// Renames a damaged index, and its -wal and -shm files, to
// "<path>.damaged-YYYYMMDD-HHMMSS" beside it (never deletes them), so that a
// new index can be made at path. Returns the new name of the main file.
common::Result<std::string> MoveDamagedAside(const std::string& path, int64_t unixSeconds);

enum class OpenMode {
  ReadWrite,  // creates the file and the tables when missing
  ReadOnly,   // searches and counts only; the file must exist
};

class Store {
 public:
  static common::Result<std::unique_ptr<Store>> Open(const std::string& path,
                                                    OpenMode mode = OpenMode::ReadWrite);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Closes the database; every later operation fails with an error.
  common::Status Close();

  common::Result<int64_t> Count();

  // Brings the index up to date with the roots of opts, in order.
  RunOutcome IndexRoots(const IndexOptions& opts);
  // Brings just these paths up to date (files or folders that changed,
  // appeared or vanished), with the rules, extraction and writer of a run;
  // opts.roots is not used. Nothing else is scanned.
  RunOutcome IndexPaths(const std::vector<std::string>& paths, const IndexOptions& opts);

  // One query in the mode of opts; hits best first.
  common::Result<std::vector<Hit>> Search(const std::string& query, const SearchOpts& opts);

  // The whole indexed text of one file, for hits searched without it.
  common::Result<std::string> ContentOf(int64_t id);

  // Brings the side index of short CJK terms up to every row, in
  // transactions of a few hundred rows (an index made before it existed);
  // returns how many rows it added.
  common::Result<int64_t> FillBigrams();

  // Computes vectors for every file without them; returns how many.
  common::Result<int64_t> BackfillVectors();
  common::Result<std::unordered_map<std::string, FileMeta>> Existing();

  // Where the store writes its index-log lines; the callback must be safe
  // to call from several tasks at once. An empty function turns logging off.
  void SetLogf(LogFn fn);

  // Folders never to index. Replaced as a whole; readers get a snapshot.
  void SetExclude(std::vector<std::string> folders);
  ExcludeList Exclude() const;

  // Files above this many bytes are not indexed. Written by the window
  // while a run may read it; a run reads it once, when it starts.
  void SetMaxFileSize(int64_t bytes) { maxFileSize_.store(bytes); }
  int64_t MaxFileSize() const { return maxFileSize_.load(); }

  // Runs statements on the store's own connection, as a run would see
  // them (tests only: per-connection pragmas, temporary triggers).
  common::Status ExecForTesting(const std::string& sqlText);

 private:
  friend class Writer;
  friend class IndexRun;

  // Exclusive use of the connection for one statement, result set or
  // transaction.
  common::Result<detail::Conn> acquire();
  // The same for the connection that searches and counts read on; the
  // one connection when the store was opened read-only.
  common::Result<detail::Conn> acquireRead();

  [[gnu::format(printf, 2, 3)]] void logf(const char* fmt, ...) const;

  Store(sqlite3* db, std::string path, sqlite3* reader)
      : db_(db), path_(std::move(path)), separateReader_(reader != nullptr), rdb_(reader) {}
  static common::Result<std::unique_ptr<Store>> finishOpen(sqlite3* db, const std::string& path,
                                                           sqlite3* reader);

  std::mutex connMu_;
  sqlite3* db_;  // null once closed; guarded by connMu_
  const std::string path_;  // the database file; its lock file lies beside it

  // The read connection (WAL): searches and counts see the last commit
  // while a run writes on db_.
  const bool separateReader_;
  std::mutex readMu_;
  sqlite3* rdb_;                  // null once closed; guarded by readMu_
  detail::StmtCache readStmts_;   // guarded by readMu_

  mutable std::mutex cfgMu_;
  std::shared_ptr<const LogFn> logf_;
  ExcludeList exclude_ = std::make_shared<const std::vector<std::string>>();

  detail::StmtCache stmts_;  // guarded by connMu_, reached through a held Conn

  std::atomic<int64_t> maxFileSize_{kDefaultMaxFileSize};
  SynonymGroups userSynonyms_;  // read once at Open
};

}  // namespace store
