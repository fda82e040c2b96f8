/*
 * Ends a text query with its order and row limit, and cuts a scored list to its best entries. The
 * limit is bound last, so appendTypedOrder must follow every other condition.
 */
#include "store/search/rank.h"

#include <algorithm>

namespace store {

void appendTypedOrder(std::string& sql, std::vector<sql::Arg>& args, const QueryPlan& plan,
                      int limit) {
  if (plan.mixed) {
    sql += " ORDER BY f.id LIMIT ?";  // two indexes, no common rank: as a scan finds them
  } else if (!plan.match.empty()) {
    // FTS5 ranks better matches lower, so ascending order puts them first.
    sql += " ORDER BY rank LIMIT ?";
  } else if (!plan.bigramMatch.empty()) {
    sql += " ORDER BY bigrams.rowid LIMIT ?";
  } else {
    sql += " LIMIT ?";
  }
  args.emplace_back(int64_t{limit});
}

void keepBest(std::vector<ScoredFile>& found, size_t limit) {
  std::stable_sort(found.begin(), found.end(),
                   [](const ScoredFile& a, const ScoredFile& b) { return a.score > b.score; });
  if (found.size() > limit) found.resize(limit);
}

}  // namespace store
