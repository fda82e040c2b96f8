/*
 * Compiles the pattern, then runs it over the candidate rows and keeps those for which
 * regexSnippet gives a snippet. A pattern that does not compile is reported as a bad query before
 * the database is read.
 */
#include "store/search/regex_search.h"

#include "store/rows.h"
#include "store/search/candidates.h"
#include "store/search/query_sql.h"
#include "store/search/regex.h"
#include "store/search/verify.h"

namespace store {

common::Result<std::vector<Hit>> RegexSearch(detail::Conn& c, const std::string& query,
                                             const SearchOpts& opts) {
  std::string why;
  const auto re = CompileRegex(query, &why);
  if (!re) return common::fail("error parsing regexp: " + why, common::ErrorCode::BadQuery);
  const auto folded = detail::indexFolded(c);
  if (!folded) return std::unexpected(folded.error());
  const CandidateQuery q = regexCandidates(query, opts, *folded);
  const size_t limit = static_cast<size_t>(effectiveLimit(opts));

  std::vector<Hit> hits;
  auto done = sql::forEachRow(c.db(), q.sql, q.args, [&](const sql::Stmt& row) {
    auto snippet = regexSnippet(*re, row, opts.Scope);
    // A candidate may still fail the pattern; true moves on to the next row.
    if (!snippet) return true;
    Hit h = hitFromRow(row, opts.WithContent);
    h.Snippet = std::move(*snippet);
    hits.push_back(std::move(h));
    // The limit counts hits, not rows tested; false ends the scan once it is reached.
    return hits.size() < limit;
  });
  if (!done) return std::unexpected(done.error());
  return hits;
}

}  // namespace store
