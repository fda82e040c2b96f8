// What an index made by an earlier version lacks, filled at the end of a
// run: the side index of short CJK terms and the meaning vectors.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "common/error.h"
#include "store/database.h"

namespace store {

// Brings the side index of short CJK terms up to every row, in
// transactions of a few hundred rows; returns how many rows it added.
common::Result<int64_t> FillBigrams(Database& db);

// Folds an index made before folding: fills its folded tables in
// transactions of a few hundred rows, from where the last run left them,
// and puts them in place once complete. progress gets (0, N) first, then
// (done, N) after each transaction. Returns whether the index now folds;
// false when stop ended it first (it goes on from there next time).
common::Result<bool> Refold(Database& db, const std::atomic<bool>* stop,
                            const std::function<void(int64_t done, int64_t total)>& progress);

// Adds the pinyin of every name from before it was kept, in transactions of
// a few hundred rows; returns how many rows it looked at.
common::Result<int64_t> FillPinyin(Database& db);

// Computes vectors for every file without them; returns how many.
common::Result<int64_t> BackfillVectors(Database& db);

}  // namespace store
