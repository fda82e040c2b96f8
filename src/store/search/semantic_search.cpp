#include "store/search/semantic_search.h"

#include "common/fold.h"

#include "store/search/candidates.h"
#include "store/search/query_sql.h"
#include "store/search/rank.h"
#include "store/search/snippet.h"
#include "store/semantic.h"

namespace store {

using common::Result;

namespace {

// The query's terms with their synonyms as one dense vector; nothing when
// there are no terms or no n-grams to weigh.
std::optional<std::vector<float>> queryVector(const std::vector<std::string>& terms) {
  if (terms.empty()) return std::nullopt;
  std::string joined;
  for (const auto& t : terms) {
    if (!joined.empty()) joined += ' ';
    joined += t;
  }
  const auto qv = vectorize(joined);
  if (!qv) return std::nullopt;
  std::vector<float> dense(kVecDims, 0.0f);
  for (const auto& [d, w] : *qv) dense[d] = w;
  return dense;
}

}  // namespace

Result<std::vector<Hit>> SemanticSearch(detail::Conn& held, const std::string& query,
                                        const SearchOpts& opts, const SynonymGroups& synonyms) {
  const std::vector<std::string> terms = expandTerms(query, synonyms);
  const auto dense = queryVector(terms);
  if (!dense) return std::vector<Hit>{};

  // One read transaction for both reads, so they see the same commit.
  auto tx = detail::Tx::Begin(std::move(held));
  if (!tx) return std::unexpected(tx.error());
  detail::Conn& c = tx->conn();
  // Score from the vectors alone; read the text of the hits only.
  std::vector<ScoredFile> found;
  const CandidateQuery q = vectorCandidates(opts);
  auto done = sql::forEachRow(c.db(), q.sql, q.args, [&](const sql::Stmt& row) {
    const double score = scoreVecs(*dense, row.blob(1));
    if (score >= kMinScore) found.push_back({row.int64(0), score});
    return true;
  });
  if (!done) return std::unexpected(done.error());
  keepBest(found, static_cast<size_t>(effectiveLimit(opts)));

  // The vectors fold the text: so does the snippet's search for the terms.
  std::vector<std::string> foldedTerms;
  for (const auto& t : terms) foldedTerms.push_back(common::foldText(t));
  std::vector<Hit> hits;
  hits.reserve(found.size());
  auto st = c.prepared("SELECT id, path, name, ext, mtime, size, content FROM files WHERE id=?");
  if (!st) return std::unexpected(st.error());
  for (const auto& f : found) {
    sql::Using use(**st);
    use->bind(1, f.id);
    auto row = use->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) continue;
    Hit h = hitFromRow(*use, opts.WithContent);
    h.Semantic = true;
    h.Score = f.score;
    h.Snippet = makeSnippet(use->text(6), foldedTerms, true);
    hits.push_back(std::move(h));
  }
  return hits;
}

}  // namespace store
