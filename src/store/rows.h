// Row-level reads and writes of the store, run on a held connection.
// Internal to the store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "store/connection.h"
#include "store/records.h"
#include "store/sqlite.h"

namespace store::detail {

// Fills m from the columns id, path, name, ext, mtime, size of a row, in
// that order from column 0.
void readFileMeta(const sql::Stmt& row, FileMeta& m);

// Writes one file (files, fts, bigrams, vecs). vecBlob, when given, is the
// file's encoded vectors computed ahead; else they are computed here. The
// row of files is written first, by one statement that changes all of it
// or nothing; changed tells whether it did, and so whether a failure after
// it left the file half written.
common::Status upsertFile(Conn& c, const std::string& path, std::string_view content,
                          int64_t mtime, int64_t size, const std::string* vecBlob, bool& changed);
// Deletes one file (only m.ID is used); changed as for upsertFile.
common::Status deleteFile(Conn& c, const FileMeta& m, bool& changed);
// bigram_fill.upto once the side index covers every row.
inline constexpr int64_t kBigramsComplete = INT64_MAX;

// Adds up to rows rows above the covered ones to the side index and
// returns how many; 0 once it covers every row, which it then records.
common::Result<int64_t> fillBigramsBatch(Conn& c, int64_t rows);
// Whether short terms can be answered from the side index.
common::Result<bool> bigramsComplete(Conn& c);

// refold.upto once the index folds its texts (common/fold.h). An index
// made before folding gets folded tables (fts_folded, bigrams_folded)
// beside its plain ones, filled in batches up to refold.upto and kept in
// step by the writer below it; once they hold every row they replace the
// plain ones. Searches read the plain tables until then.
inline constexpr int64_t kRefoldComplete = INT64_MAX;

// How many rows the folded tables still lack (0 once the index folds).
common::Result<int64_t> refoldRemaining(Conn& c);
// Adds up to rows rows to the folded tables, with their vectors made
// again, and returns how many; with none left, puts the folded tables in
// place of the plain ones and returns 0.
common::Result<int64_t> refoldBatch(Conn& c, int64_t rows);

// name_pinyin_fill.upto once every row's name has its pinyin (common/pinyin.h).
inline constexpr int64_t kPinyinComplete = INT64_MAX;
// Adds the pinyin of up to rows names above the covered ones and returns
// how many rows it looked at; 0 once it covers every row, which it then
// records.
common::Result<int64_t> fillPinyinBatch(Conn& c, int64_t rows);

// Whether the index folds its texts (common/fold.h) before tokenizing:
// queries are folded alike. Indexes made before folding do not.
common::Result<bool> indexFolded(Conn& c);

// Stores the encoded meaning vectors of one file.
common::Status storeVecBlob(Conn& c, int64_t id, const std::string& blob);

}  // namespace store::detail
