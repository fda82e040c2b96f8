// What an index made by an earlier version lacks, filled at the end of a
// run: the side index of short CJK terms and the meaning vectors.
#pragma once

#include <cstdint>

#include "common/error.h"
#include "store/database.h"

namespace store {

// Brings the side index of short CJK terms up to every row, in
// transactions of a few hundred rows; returns how many rows it added.
common::Result<int64_t> FillBigrams(Database& db);

// Computes vectors for every file without them; returns how many.
common::Result<int64_t> BackfillVectors(Database& db);

}  // namespace store
