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
#include <utility>
#include <vector>

#include "common/error.h"
#include "store/records.h"
#include "store/sqlite.h"
#include "store/synonyms.h"

namespace store {

// Files above this many bytes are not indexed. Written by the window,
// read by the directory scan at each use.
inline std::atomic<int64_t> MaxFileSize{67108864};

// Formats Unix seconds in the local zone as "2024/03/05 14:07".
std::string FormatTime(int64_t unixSeconds);

using LogFn = std::function<void(const std::string& line)>;
// done, total (0 while scanning), the file or root concerned. Called from
// several tasks at once and very often: the receiver throttles.
using ProgressFn = std::function<void(int64_t done, int64_t total, const std::string& path)>;

struct RunOutcome {
  IndexStats stats;
  std::optional<common::Error> error;  // the counters are valid up to the error
};
using ExcludeList = std::shared_ptr<const std::vector<std::string>>;

class Store {
 public:
  static common::Result<std::unique_ptr<Store>> Open(const std::string& path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Closes the database; every later operation fails with an error.
  common::Status Close();

  common::Result<int64_t> Count();

  // Brings the index up to date with the roots, in order.
  RunOutcome IndexRoots(const std::vector<std::string>& roots, bool autoRun, bool fullSpeed,
                        ProgressFn progress);

  // One query in the mode of opts; hits best first.
  common::Result<std::vector<Hit>> Search(const std::string& query, const SearchOpts& opts);

  // Replaces the extraction entry of index runs (tests only); the
  // replacement must be safe to call from several threads.
  using ExtractFn = std::function<common::Result<std::string>(const std::string& path)>;
  void SetExtractorForTesting(ExtractFn fn) { extractor_ = std::move(fn); }

  // Computes vectors for every file without them; returns how many.
  common::Result<int64_t> BackfillVectors();
  common::Result<std::unordered_map<std::string, FileMeta>> Existing();

  // Where the store writes its index-log lines; the callback must be safe
  // to call from several tasks at once. An empty function turns logging off.
  void SetLogf(LogFn fn);

  // Folders never to index. Replaced as a whole; readers get a snapshot.
  void SetExclude(std::vector<std::string> folders);
  ExcludeList Exclude() const;

  // Exclusive use of the connection for one statement or result set.
  class Conn {
   public:
    sqlite3* db() const { return db_; }

   private:
    friend class Store;
    Conn(std::unique_lock<std::mutex> lock, sqlite3* db) : lock_(std::move(lock)), db_(db) {}
    std::unique_lock<std::mutex> lock_;
    sqlite3* db_;
  };
  common::Result<Conn> acquire();

  // A transaction holds the connection from begin to commit or rollback;
  // one left open is rolled back when destroyed.
  class Tx {
   public:
    Tx(Tx&& o) noexcept : conn_(std::move(o.conn_)), open_(std::exchange(o.open_, false)) {}
    Tx& operator=(Tx&&) = delete;
    ~Tx();
    sqlite3* db() const { return conn_.db(); }
    common::Status Commit();
    void Rollback();

   private:
    friend class Store;
    explicit Tx(Conn c) : conn_(std::move(c)) {}
    Conn conn_;
    bool open_ = true;
  };
  common::Result<Tx> Begin();

  // Writes one file (files, fts, vecs) inside tx.
  // vecBlob, when given, is the file's encoded vectors computed ahead (by an
  // extraction worker); else they are computed here.
  common::Status upsertTx(Tx& tx, const std::string& path, std::string_view content,
                          int64_t mtime, int64_t size, const std::string* vecBlob = nullptr);
  // Deletes one file (only m.ID is used) inside tx.
  common::Status deleteTx(Tx& tx, const FileMeta& m);

  // Stores the meaning vectors of one file inside tx.
  common::Status storeVecTx(Tx& tx, int64_t id, std::string_view name, std::string_view content);
  common::Status storeVecBlobTx(Tx& tx, int64_t id, const std::string& blob);

  [[gnu::format(printf, 2, 3)]] void logf(const char* fmt, ...) const;

  // A statement prepared once per connection; the caller holds the
  // connection (a Conn or a Tx) and resets it after use.
  common::Result<sql::Stmt*> prepared(sqlite3* db, const char* sqlText);

 private:
  common::Result<std::vector<Hit>> regexSearch(const std::string& query, const SearchOpts& opts);
  common::Result<std::vector<Hit>> semanticSearch(const std::string& query,
                                                  const SearchOpts& opts);
  std::vector<std::string> expandTerms(std::string_view query) const;

  explicit Store(sqlite3* db) : db_(db) {}

  std::mutex connMu_;
  sqlite3* db_;  // null once closed; guarded by connMu_

  mutable std::mutex cfgMu_;
  std::shared_ptr<const LogFn> logf_;
  ExcludeList exclude_ = std::make_shared<const std::vector<std::string>>();

  std::unordered_map<std::string, std::unique_ptr<sql::Stmt>> stmts_;  // guarded by connMu_

  SynonymGroups userSynonyms_;  // read once at Open
  ExtractFn extractor_;          // empty: the real extraction entry
};

}  // namespace store
