// What a query becomes in the normal, exact and full-text modes: the
// expression each index answers, the terms left to a scan, and for an
// exact phrase how hard-wrapped text has it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "store/connection.h"
#include "store/records.h"
#include "store/search/fts_mixed.h"
#include "store/search/phrase.h"

namespace store {

// One term of the normal mode as typed, through whichever index takes it
// (exactly one of the three is set).
struct TypedTerm {
  std::string trigrams;   // an FTS5 phrase over the trigram index
  std::string bigrams;    // one over the side index of short CJK terms
  std::string substring;  // a short term found as a substring of the rows
};

struct QueryPlan {
  // FTS5 expression over the trigram index; empty when it takes no part.
  std::string match;
  // FTS5 expression over the side index of short CJK terms; likewise.
  std::string bigramMatch;
  // Terms neither index can answer, found as substrings of the rows.
  std::vector<std::string> shortTerms;
  // The words a snippet looks for when there is no phrase to mark.
  std::vector<std::string> snippetTerms;
  // Exact mode: the phrase, also as hard-wrapped text has it.
  std::optional<PhraseQuery> phrase;
  // Normal mode: the terms that may wrap between two CJK characters, each
  // as a phrase of its own, and the other terms as typed.
  std::vector<PhraseQuery> wrappable;
  std::vector<TypedTerm> fixed;
  // Full-text mode with CJK terms of one or two characters: the whole query
  // over both indexes, in place of match.
  std::optional<MixedFtsQuery> mixed;
  // Exact mode with a long phrase: match holds only pieces of it, and the
  // rows it finds are checked for the phrase.
  bool checkTyped = false;
  // The index folds its texts: the terms above are folded, and texts are
  // folded before they are checked against them.
  bool folded = false;

  bool empty() const {
    return match.empty() && bigramMatch.empty() && shortTerms.empty() && !mixed;
  }
};

// Reads on c only to learn whether the side index covers every row. An
// empty plan finds nothing; a full-text query with terms the trigram index
// can never match is an error.
common::Result<QueryPlan> planQuery(detail::Conn& c, const std::string& query,
                                    const SearchOpts& opts);

}  // namespace store
