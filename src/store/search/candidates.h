// The SQL that narrows a search to the rows worth reading: the trigram
// index, the side index of short CJK terms, substring conditions, the
// regex prefilter, and the folder and type filters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/error.h"
#include "store/connection.h"
#include "store/records.h"
#include "store/search/plan.h"
#include "store/sqlite.h"

namespace store {

// A statement whose rows are hit columns (kSelectFiles), with its values.
struct CandidateQuery {
  std::string sql;
  std::vector<sql::Arg> args;
};

// The rows that have the plan's terms as typed, best first, at most the
// search's limit.
CandidateQuery typedCandidates(const QueryPlan& plan, const SearchOpts& opts);

// The rows that may hold the plan's phrase only hard-wrapped, leaving out
// those seen (all rows that have it as typed); nothing when no row can.
// Reads on c to count the rows with the words close together.
common::Result<std::optional<CandidateQuery>> wrappedCandidates(
    detail::Conn& c, const QueryPlan& plan, const std::unordered_set<int64_t>& seen,
    const SearchOpts& opts);

// The rows a regular expression may match, in row id order so that the
// limit keeps the same rows as a scan of every row.
CandidateQuery regexCandidates(const std::string& query, const SearchOpts& opts);

// The files with meaning vectors: id and vector blob.
CandidateQuery vectorCandidates(const SearchOpts& opts);

}  // namespace store
