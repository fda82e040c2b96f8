/*
 * Runs the search as asked and, when a normal-mode result has fewer than kTopUpBelow hits, appends
 * the semantic hits it lacks after them.
 */
#include "store/search/topup.h"

#include <unordered_set>

#include "store/store.h"

namespace store {

common::Result<SearchResult> SearchWithTopUp(Store& store, const std::string& query,
                                             const SearchOpts& opts) {
  auto first = store.Search(query, opts);
  if (!first) return std::unexpected(first.error());
  SearchResult r{std::move(*first), 0};
  if (opts.Mode != SearchMode::Normal || r.Hits.size() >= kTopUpBelow) return r;

  SearchOpts sem = opts;
  sem.Mode = SearchMode::Semantic;
  sem.Limit = kTopUpLimit;
  auto more = store.Search(query, sem);
  if (!more) return r;  // a failed top-up adds nothing
  std::unordered_set<int64_t> have;
  for (const auto& h : r.Hits) have.insert(h.ID);
  for (auto& h : *more) {
    // insert reports false for an ID already listed, so a file found both ways keeps its first
    // hit.
    if (have.insert(h.ID).second) {
      r.Hits.push_back(std::move(h));
      ++r.Added;
    }
  }
  return r;
}

}  // namespace store
