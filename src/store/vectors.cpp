// Searching by meaning vectors.
#include <algorithm>

#include "store/search.h"
#include "store/semantic.h"
#include "store/snippet.h"
#include "store/store.h"

namespace store {

using common::Result;
using common::Status;

// Scores every stored vector that passes the filters against the vector of the expanded query, so
// the cost grows with the number of files and not with the number of hits.
Result<std::vector<Hit>> Store::semanticSearch(const std::string& query, const SearchOpts& opts) {
  const std::vector<std::string> terms = expandTerms(query);
  if (terms.empty()) return std::vector<Hit>{};
  std::string joined;
  for (const auto& t : terms) {
    if (!joined.empty()) joined += ' ';
    joined += t;
  }
  const auto qv = vectorize(joined);
  // A query that yields no vector finds nothing; it is not an error.
  if (!qv) return std::vector<Hit>{};
  // The sparse pairs are spread over a full array, with 0 for absent dimensions. Each d must be
  // below kVecDims.
  std::vector<float> dense(kVecDims, 0.0f);
  for (const auto& [d, w] : *qv) dense[d] = w;

  // Score from the vectors alone; read the text of the hits only.
  struct scored {
    int64_t id;
    double score;
  };
  std::vector<scored> found;
  // One read transaction for both reads, so they see the same commit.
  auto held = db_->acquireRead();
  if (!held) return std::unexpected(held.error());
  auto tx = detail::Tx::Begin(std::move(*held));
  if (!tx) return std::unexpected(tx.error());
  detail::Conn* c = &tx->conn();
  {
    // The inner join leaves out files without vectors, and WHERE 1=1 gives the filters a clause to
    // extend.
    std::string sql = "SELECT f.id, v.vec FROM files f JOIN vecs v ON v.file_id = f.id WHERE 1=1";
    std::vector<sql::Arg> args;
    addFilters(sql, args, opts);
    auto done = sql::forEachRow(c->db(), sql, args, [&](const sql::Stmt& row) {
      const double score = scoreVecs(dense, row.blob(1));
      if (score >= kMinScore) found.push_back({row.int64(0), score});
      return true;
    });
    if (!done) return std::unexpected(done.error());
  }
  // Stable, so files of equal score keep the order in which the scan met them.
  std::stable_sort(found.begin(), found.end(),
                   [](const scored& a, const scored& b) { return a.score > b.score; });
  const size_t limit = static_cast<size_t>(effectiveLimit(opts));
  // Cut before any text is read: with 500 matches and a limit of 50, only 50 rows are fetched
  // below.
  if (found.size() > limit) found.resize(limit);

  std::vector<Hit> hits;
  hits.reserve(found.size());
  auto st = c->prepared(
                     "SELECT id, path, name, ext, mtime, size, content FROM files WHERE id=?");
  if (!st) return std::unexpected(st.error());
  for (const auto& f : found) {
    // Resets the shared statement at the end of each pass, also on continue or return; SQLite
    // refuses to bind to a statement that is still on a row.
    sql::Using use(**st);
    use->bind(1, f.id);
    auto row = use->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) continue;
    Hit h = hitFromRow(*use, opts.WithContent);
    h.Semantic = true;
    h.Score = f.score;
    // Column 6 is content. The view points into SQLite's row, so the snippet must be made before
    // the statement is reset.
    h.Snippet = makeSnippet(use->text(6), terms);
    hits.push_back(std::move(h));
  }
  return hits;
}

}  // namespace store
