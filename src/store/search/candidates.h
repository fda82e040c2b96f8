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

// The rows that may hold the phrase only hard-wrapped, leaving out those
// seen; nothing when no row can. typed: the expression of the trigram index
// every seen row matches (empty: none), used to leave them out in the
// query when they are many. Reads on c to count the rows with the words
// close together.
common::Result<std::optional<CandidateQuery>> wrappedCandidates(
    detail::Conn& c, const PhraseQuery& phrase, const std::string& typed,
    const std::unordered_set<int64_t>& seen, const SearchOpts& opts);

// Appends the conditions of terms as typed to a candidate query.
// folded: the index folds its texts, and the terms are folded.
void addTypedTerms(CandidateQuery& q, const std::vector<TypedTerm>& terms, SearchScope scope,
                   bool folded);

// The rows a regular expression may match, in row id order so that the
// limit keeps the same rows as a scan of every row.
// folded: the index folds its texts (the pattern's literals are folded to
// look it up; the pattern itself runs on the texts as they are).
CandidateQuery regexCandidates(const std::string& query, const SearchOpts& opts, bool folded);

// The files with meaning vectors: id and vector blob.
CandidateQuery vectorCandidates(const SearchOpts& opts);

}  // namespace store
