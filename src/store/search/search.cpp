#include "store/search/search.h"

#include <unordered_set>

#include "common/utf8.h"
#include "store/search/candidates.h"
#include "store/search/pinyin_names.h"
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

namespace {

// The rows of q not in seen, each checked by keep and given its snippet,
// appended to hits until the limit.
template <class Keep, class Snippet>
common::Status addRows(detail::Conn& c, const CandidateQuery& q, size_t limit,
                       std::unordered_set<int64_t>& seen, std::vector<Hit>& hits, bool withContent,
                       Keep&& keep, Snippet&& snippet) {
  if (hits.size() >= limit) return {};
  return sql::forEachRow(c.db(), q.sql, q.args, [&](const sql::Stmt& row) {
    if (seen.count(row.int64(0))) return true;
    const std::string_view name = row.text(2), content = row.text(6);
    if (!keep(name, content)) return true;
    seen.insert(row.int64(0));
    Hit h = hitFromRow(row, withContent);
    h.Snippet = snippet(content);
    hits.push_back(std::move(h));
    return hits.size() < limit;
  });
}

// The files that have the query only wrapped across lines, after those
// that have it as typed (unranked: ranking every candidate would cost more
// than the search).
common::Status addWrapped(detail::Conn& c, const QueryPlan& plan, const TextCheck& check,
                          const SearchOpts& opts, std::unordered_set<int64_t>& seen,
                          std::vector<Hit>& hits) {
  const size_t limit = static_cast<size_t>(effectiveLimit(opts));
  if (hits.size() >= limit) return {};
  if (check.widens()) {
    if (plan.phrase->candidates.empty() && plan.phrase->either.empty()) return {};
    auto wrapped = wrappedCandidates(c, *plan.phrase, plan.match, seen, opts);
    if (!wrapped) return std::unexpected(wrapped.error());
    if (!*wrapped) return {};
    return addRows(
        c, **wrapped, limit, seen, hits, opts.WithContent,
        [&](std::string_view name, std::string_view content) { return check.phraseIn(name, content, opts.Scope); },
        [&](std::string_view content) { return check.snippet(content); });
  }
  // The normal mode: the files where some CJK word is wrapped. Each such
  // word narrows by its own wrapped forms; the words that cannot wrap as
  // typed; every word that may wrap is then checked in the text.
  for (const PhraseQuery& word : plan.wrappable) {
    if (hits.size() >= limit) break;
    if (word.candidates.empty() && word.either.empty()) continue;  // the indexes cannot narrow it
    auto wrapped = wrappedCandidates(c, word, std::string(), seen, opts);
    if (!wrapped) return std::unexpected(wrapped.error());
    if (!*wrapped) continue;
    addTypedTerms(**wrapped, plan.fixed, opts.Scope, plan.folded);
    auto more = addRows(
        c, **wrapped, limit, seen, hits, opts.WithContent,
        [&](std::string_view name, std::string_view content) { return check.wrappableIn(name, content, opts.Scope); },
        [&](std::string_view content) { return check.wrappedSnippet(content); });
    if (!more) return more;
  }
  return {};
}

}  // namespace

Result<std::vector<Hit>> TextSearch(detail::Conn& c, const std::string& query,
                                    const SearchOpts& opts) {
  auto plan = planQuery(c, query, opts);
  if (!plan) return std::unexpected(plan.error());
  if (plan->empty()) return std::vector<Hit>{};
  const TextCheck check(*plan);
  const size_t limit = static_cast<size_t>(effectiveLimit(opts));
  const bool literalMode = opts.Mode == SearchMode::Normal || opts.Mode == SearchMode::Exact;
  std::vector<Hit> hits;
  std::unordered_set<int64_t> seen;
  // A long exact phrase is looked up by pieces: the rows are checked for it.
  auto keepTyped = [&](SearchScope scope) {
    return [&check, scope, checked = plan->checkTyped](std::string_view name, std::string_view content) {
      return !checked || check.phraseIn(name, content, scope);
    };
  };
  auto snippet = [&](std::string_view content) { return check.snippet(content); };

  // Names and content both searched: the files whose names hold the query
  // come first, each group in its own order.
  if (literalMode && opts.Scope == SearchScope::All && !plan->mixed) {
    SearchOpts names = opts;
    names.Scope = SearchScope::Name;
    auto namePlan = planQuery(c, query, names);
    if (!namePlan) return std::unexpected(namePlan.error());
    if (!namePlan->empty()) {
      auto named = addRows(c, typedCandidates(*namePlan, names), limit, seen, hits, opts.WithContent,
                           keepTyped(SearchScope::Name), snippet);
      if (!named) return std::unexpected(named.error());
    }
  }

  auto typed = addRows(c, typedCandidates(*plan, opts), limit, seen, hits, opts.WithContent,
                       keepTyped(opts.Scope), snippet);
  if (!typed) {
    // The query syntax is the user's text, handed to the full-text engine
    // as it stands: what it cannot parse is the query's fault.
    common::Error e = typed.error();
    if (opts.Mode == SearchMode::Fts && e.code == common::ErrorCode::None) e.code = common::ErrorCode::BadQuery;
    return std::unexpected(e);
  }
  if (auto s = addWrapped(c, *plan, check, opts, seen, hits); !s) return std::unexpected(s.error());
  if (literalMode) {
    if (auto s = addPinyinHits(c, query, opts, seen, hits); !s) return std::unexpected(s.error());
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
