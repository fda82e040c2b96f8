// The store handle the program holds: the index database and the user's
// synonyms, with one entry per thing a caller does. Runs write on the
// database's write connection; searches, counts and ContentOf read on its
// read connection meanwhile and see the last commit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/error.h"
#include "store/database.h"
#include "store/indexing/index_run.h"
#include "store/indexing/recognition.h"
#include "store/records.h"
#include "store/synonyms.h"

namespace store {

// Formats Unix seconds in the local zone as "2024/03/05 14:07".
std::string FormatTime(int64_t unixSeconds);

class Store {
 public:
  static common::Result<std::unique_ptr<Store>> Open(const std::string& path,
                                                    OpenMode mode = OpenMode::ReadWrite);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Closes the database; every later operation fails with an error.
  common::Status Close();

  common::Result<int64_t> Count();
  // SQLite's integrity check and the full-text tables' own (which need this
  // program's tokenizers); code DamagedIndex when either finds damage.
  common::Status CheckIntegrity();

  // Brings the index up to date with the roots of opts, in order.
  RunOutcome IndexRoots(const IndexOptions& opts);
  // Brings just these paths up to date (files or folders that changed,
  // appeared or vanished), with the rules, extraction and writer of a run;
  // opts.Roots is not used. Nothing else is scanned.
  RunOutcome IndexPaths(const std::vector<std::string>& paths, const IndexOptions& opts);

  // One query in the mode of opts; hits best first.
  common::Result<std::vector<Hit>> Search(const std::string& query, const SearchOpts& opts);

  // The whole indexed text of one file, for hits searched without it.
  common::Result<std::string> ContentOf(int64_t id);

  // The recognition lane (store/indexing/recognition.h): how many files
  // wait, recognising them, and whether a file holds recognised text.
  common::Result<int64_t> PendingRecognition();
  common::Result<RecognitionTally> Recognise(const RecognitionHooks& hooks);
  common::Result<bool> HoldsRecognisedText(int64_t id);

  // Brings the side index of short CJK terms up to every row; returns how
  // many rows it added.
  common::Result<int64_t> FillBigrams();

  // Computes vectors for every file without them; returns how many.
  common::Result<int64_t> BackfillVectors();
  common::Result<std::unordered_map<std::string, FileMeta>> Existing();

  // Where the store writes its index-log lines (Database::SetLogf).
  void SetLogf(LogFn fn);

  // Runs statements on the write connection, as a run would see them
  // (tests only: per-connection pragmas, temporary triggers).
  common::Status ExecForTesting(const std::string& sqlText);

  Database& database() { return *db_; }

 private:
  Store(std::unique_ptr<Database> db, SynonymGroups userSynonyms)
      : db_(std::move(db)), userSynonyms_(std::move(userSynonyms)) {}

  std::unique_ptr<Database> db_;
  const SynonymGroups userSynonyms_;  // read once at Open
};

}  // namespace store
