// Filling an empty index in one run. FTS5 merges its segments for an index
// that grows a few rows at a time; written all at once, the same data was
// merged again and again and the merging took a third of a first run. While
// an empty index is filled the full-text tables merge in wider steps
// (fewer passes over the same data), and at the end of the run their
// segments are merged into one, in steps, so that searches read as few as
// before. The setting lives in the tables' own configuration: a run stopped
// before the end leaves it, and the next run finishes the merge.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

#include "common/error.h"
#include "store/database.h"

namespace store {

// Whether a bulk load was begun and not finished.
common::Result<bool> InBulkLoad(Database& db);

// Sets the wide merging; the caller knows the index is empty.
common::Status BeginBulkLoad(Database& db);

// Merges each full-text table into one segment, a transaction per step,
// then sets the usual merging back. progress hears 0 first, then about how
// many MB were merged after each step. False when stop ended it first.
common::Result<bool> EndBulkLoad(Database& db, const std::atomic<bool>* stop,
                                 const std::function<void(int64_t mb)>& progress = {});

// The writing connection's settings for the length of a bulk load, taken
// back by the value that BulkWriting::Begin returns when it ends (or by
// Restore). Without them the writes of a first run were three times what
// they had to be:
// - secure_delete off: SQLite, as Debian builds it, overwrites every page
//   a merge frees with zeros, a fifth of a first run's writes. The pages a
//   bulk load frees hold the merge's input, text the merged segments keep,
//   so nothing deleted is left readable; later runs delete securely again.
// - a WAL checkpoint every 10,000 pages rather than 1,000: the pages a
//   batch changes again and again (the tables' inner pages, the merge's
//   output) are copied into the index file once per checkpoint.
class BulkWriting {
 public:
  static common::Result<BulkWriting> Begin(Database& db);
  BulkWriting(BulkWriting&& o) noexcept
      : db_(std::exchange(o.db_, nullptr)), secureDelete_(o.secureDelete_), checkpoint_(o.checkpoint_) {}
  BulkWriting& operator=(BulkWriting&&) = delete;
  ~BulkWriting() { (void)Restore(); }

  // Sets the settings back; once.
  common::Status Restore();

 private:
  BulkWriting(Database& db, int64_t secureDelete, int64_t checkpoint)
      : db_(&db), secureDelete_(secureDelete), checkpoint_(checkpoint) {}
  Database* db_;
  int64_t secureDelete_;
  int64_t checkpoint_;
};

}  // namespace store
