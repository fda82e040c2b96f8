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

}  // namespace store
