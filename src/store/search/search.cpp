#include "store/search/search.h"

#include <unordered_set>

#include "common/utf8.h"
#include "store/search/candidates.h"
#include "store/search/plan.h"
#include "store/search/query_sql.h"
#include "store/search/regex_search.h"
#include "store/search/semantic_search.h"
#include "store/search/verify.h"

namespace store {

using common::Result;

Result<std::vector<Hit>> SearchIndex(detail::Conn& c, const std::string& query,
                                     const SearchOpts& opts, const SynonymGroups& synonyms) {
  // Past this length a query is a pasted document rather than something to
  // look for, and every mode's cost grows with it: refused before any work.
  if (const size_t n = common::countChars(query); n > kMaxQueryChars) {
    return common::fail("query too long: " + std::to_string(n) + " characters, at most " +
                            std::to_string(kMaxQueryChars),
                        common::ErrorCode::TooLong);
  }
  switch (opts.Mode) {
    case SearchMode::Regex: return RegexSearch(c, query, opts);
    case SearchMode::Semantic: return SemanticSearch(c, query, opts, synonyms);
    case SearchMode::Normal:
    case SearchMode::Exact:
    case SearchMode::Fts: break;
  }
  return TextSearch(c, query, opts);
}

Result<std::vector<Hit>> TextSearch(detail::Conn& c, const std::string& query,
                                    const SearchOpts& opts) {
  auto plan = planQuery(c, query, opts);
  if (!plan) return std::unexpected(plan.error());
  if (plan->empty()) return std::vector<Hit>{};
  const TextCheck check(*plan);

  const CandidateQuery typed = typedCandidates(*plan, opts);
  std::vector<Hit> hits;
  auto done = sql::forEachRow(c.db(), typed.sql, typed.args, [&](const sql::Stmt& row) {
    if (plan->checkTyped && !check.phraseIn(row.text(2), row.text(6), opts.Scope)) return true;
    Hit h = hitFromRow(row, opts.WithContent);
    h.Snippet = check.snippet(row.text(6));
    hits.push_back(std::move(h));
    return true;
  });
  if (!done) {
    // The query syntax is the user's text, handed to the full-text engine
    // as it stands: what it cannot parse is the query's fault.
    common::Error e = done.error();
    if (opts.Mode == SearchMode::Fts && e.code == common::ErrorCode::None) e.code = common::ErrorCode::BadQuery;
    return std::unexpected(e);
  }

  // Then the files that have the phrase only wrapped, after those that have
  // it as typed (unranked: ranking every candidate would cost more than the
  // search).
  const size_t limit = static_cast<size_t>(effectiveLimit(opts));
  if (hits.size() >= limit) return hits;
  std::unordered_set<int64_t> seen;
  for (const auto& h : hits) seen.insert(h.ID);
  // The rows of q not yet seen that pass the check, up to the limit.
  auto addChecked = [&](const CandidateQuery& q, bool wrappedWords) {
    return sql::forEachRow(c.db(), q.sql, q.args, [&](const sql::Stmt& row) {
      if (!seen.insert(row.int64(0)).second) return true;
      const std::string_view name = row.text(2), content = row.text(6);
      if (wrappedWords ? !check.wrappableIn(name, content, opts.Scope)
                       : !check.phraseIn(name, content, opts.Scope)) {
        return true;
      }
      Hit h = hitFromRow(row, opts.WithContent);
      h.Snippet = wrappedWords ? check.wrappedSnippet(content) : check.snippet(content);
      hits.push_back(std::move(h));
      return hits.size() < limit;
    });
  };
  if (check.widens()) {
    if (plan->phrase->candidates.empty() && plan->phrase->either.empty()) return hits;
    auto wrapped = wrappedCandidates(c, *plan->phrase, plan->match, seen, opts);
    if (!wrapped) return std::unexpected(wrapped.error());
    if (!*wrapped) return hits;
    if (auto more = addChecked(**wrapped, false); !more) return std::unexpected(more.error());
    return hits;
  }
  // The normal mode: the files where some CJK word is wrapped. Each such
  // word narrows by its own wrapped forms; the words that cannot wrap as
  // typed; every word that may wrap is then checked in the text.
  for (const PhraseQuery& word : plan->wrappable) {
    if (hits.size() >= limit) break;
    if (word.candidates.empty() && word.either.empty()) continue;  // the indexes cannot narrow it
    auto wrapped = wrappedCandidates(c, word, std::string(), seen, opts);
    if (!wrapped) return std::unexpected(wrapped.error());
    if (!*wrapped) continue;
    addTypedTerms(**wrapped, plan->fixed, opts.Scope, plan->folded);
    if (auto more = addChecked(**wrapped, true); !more) return std::unexpected(more.error());
  }
  return hits;
}

Result<std::string> ReadContent(detail::Conn& c, int64_t id) {
  auto st = c.prepared("SELECT content FROM files WHERE id=?");
  if (!st) return std::unexpected(st.error());
  sql::Using use(**st);
  use->bind(1, id);
  auto row = use->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return common::fail("content: no file with id " + std::to_string(id));
  return std::string(use->text(0));
}

}  // namespace store
