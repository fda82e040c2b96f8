#include "store/search/candidates.h"

#include "common/utf8.h"
#include "store/search/query_sql.h"
#include "store/search/rank.h"
#include "store/search/regex.h"

namespace store {

namespace {

// Files cheaper to read and match than to narrow down further.
constexpr int64_t kFewCandidates = 32;

const char* const kSelectFts =
    "SELECT f.id, f.path, f.name, f.ext, f.mtime, f.size, f.content\n"
    "\t\t   FROM fts JOIN files f ON f.id = fts.rowid\n"
    "\t\t  WHERE fts MATCH ?";

// Short CJK terms alone: the side index drives, in row id order as a scan
// of files would find them.
const char* const kSelectBigrams =
    "SELECT f.id, f.path, f.name, f.ext, f.mtime, f.size, f.content\n"
    "\t\t   FROM bigrams JOIN files f ON f.id = bigrams.rowid\n"
    "\t\t  WHERE bigrams MATCH ?";

// A substring condition for a short term, case folded like the trigram
// index. Terms with no cased letters need no folding of the column.
void addShortTerm(std::string& sql, std::vector<sql::Arg>& args, const std::string& term,
                  SearchScope scope, bool foldAll) {
  const std::string folded = common::lowerText(term);
  // Only letters of the cased scripts need the column folded, unless the
  // index folds every text (any text may then hold a form that folds).
  bool cased = foldAll;
  for (size_t i = 0; i < folded.size(); i += common::decodeAt(folded, i).len) {
    const char32_t c = common::decodeAt(folded, i).cp;
    cased = cased || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c < 0x530) ||
            (c >= 0xFF41 && c <= 0xFF5A);
  }
  auto cond = [&](const char* col) {
    return cased ? std::string("instr(fsfold(") + col + "), ?) > 0"
                 : std::string("instr(") + col + ", ?) > 0";
  };
  if (scope == SearchScope::Name) {
    sql += " AND " + cond("f.name");
    args.emplace_back(folded);
  } else if (scope == SearchScope::Content) {
    sql += " AND " + cond("f.content");
    args.emplace_back(folded);
  } else {
    sql += " AND (" + cond("f.name") + " OR " + cond("f.content") + ")";
    args.emplace_back(folded);
    args.emplace_back(folded);
  }
}

}  // namespace

CandidateQuery typedCandidates(const QueryPlan& plan, const SearchOpts& opts) {
  CandidateQuery q;
  if (plan.mixed) {
    q.sql = kSelectFiles;
    q.sql += " AND " + plan.mixed->where;
    q.args = plan.mixed->args;
  } else if (!plan.match.empty()) {
    q.sql = kSelectFts;
    q.args.emplace_back(plan.match);
    if (!plan.bigramMatch.empty()) {
      q.sql += " AND f.id IN (SELECT rowid FROM bigrams WHERE bigrams MATCH ?)";
      q.args.emplace_back(plan.bigramMatch);
    }
  } else if (!plan.bigramMatch.empty()) {
    q.sql = kSelectBigrams;
    q.args.emplace_back(plan.bigramMatch);
  } else {
    q.sql = kSelectFiles;
  }
  for (const auto& t : plan.shortTerms) addShortTerm(q.sql, q.args, t, opts.Scope, plan.folded);
  addFilters(q.sql, q.args, opts);
  appendTypedOrder(q.sql, q.args, plan, effectiveLimit(opts));
  return q;
}

void addTypedTerms(CandidateQuery& q, const std::vector<TypedTerm>& terms, SearchScope scope,
                   bool folded) {
  for (const auto& t : terms) {
    if (!t.trigrams.empty()) {
      q.sql += " AND f.id IN (SELECT rowid FROM fts WHERE fts MATCH ?)";
      q.args.emplace_back(t.trigrams);
    } else if (!t.bigrams.empty()) {
      q.sql += " AND f.id IN (SELECT rowid FROM bigrams WHERE bigrams MATCH ?)";
      q.args.emplace_back(t.bigrams);
    } else if (!t.substring.empty()) {
      addShortTerm(q.sql, q.args, t.substring, scope, folded);
    }
  }
}

common::Result<std::optional<CandidateQuery>> wrappedCandidates(
    detail::Conn& c, const PhraseQuery& phrase, const std::string& typed,
    const std::unordered_set<int64_t>& seen, const SearchOpts& opts) {
  // The files with the phrase as typed were all read and are skipped as
  // seen. Leaving them out of the query costs a second evaluation of the
  // phrase: worth it only when they are many.
  const bool leaveOut = !typed.empty() && seen.size() > static_cast<size_t>(kFewCandidates);
  auto excluded = [&](const std::string& expr) {
    return leaveOut ? "(" + expr + ") NOT " + typed : expr;
  };
  CandidateQuery q;
  if (!phrase.candidates.empty()) {
    // Few files with the words close together are read by id. Only more
    // are narrowed by the white space, which costs a lookup of each of its
    // many trigrams.
    const int64_t cap = static_cast<int64_t>(seen.size()) + kFewCandidates + 1;
    int64_t rows = 0;
    std::vector<int64_t> ids;
    auto listed = sql::forEachRow(c.db(), "SELECT rowid FROM fts WHERE fts MATCH ? LIMIT ?",
                                  {phrase.candidates, cap}, [&](const sql::Stmt& row) {
                                    ++rows;
                                    if (!seen.count(row.int64(0))) ids.push_back(row.int64(0));
                                    return true;
                                  });
    if (!listed) return std::unexpected(listed.error());
    if (rows < cap && ids.size() <= static_cast<size_t>(kFewCandidates)) {
      if (ids.empty()) return std::nullopt;
      q.sql = kSelectFiles;
      q.sql += " AND f.id IN (";
      for (size_t i = 0; i < ids.size(); ++i) {
        q.sql += i ? ",?" : "?";
        q.args.emplace_back(ids[i]);
      }
      q.sql += ")";
    } else {
      std::string narrow = phrase.candidates;
      if (!phrase.otherSpace.empty()) narrow = "(" + narrow + ") AND " + phrase.otherSpace;
      q.sql = kSelectFts;
      q.args.emplace_back(excluded(narrow));
    }
  } else if (!phrase.otherSpace.empty()) {
    q.sql = kSelectFts;
    q.args.emplace_back(excluded(phrase.otherSpace));
  } else {
    q.sql = kSelectFiles;
    if (leaveOut) {
      q.sql += " AND f.id NOT IN (SELECT rowid FROM fts WHERE fts MATCH ?)";
      q.args.emplace_back(typed);
    }
  }
  for (const auto& e : phrase.either) {
    q.sql += " AND f.id IN (";
    if (!e.trigrams.empty()) {
      q.sql += "SELECT rowid FROM fts WHERE fts MATCH ? UNION ";
      q.args.emplace_back(e.trigrams);
    }
    q.sql += "SELECT rowid FROM bigrams WHERE bigrams MATCH ?)";
    q.args.emplace_back(e.bigrams);
  }
  addFilters(q.sql, q.args, opts);
  return q;
}

CandidateQuery regexCandidates(const std::string& query, const SearchOpts& opts, bool folded) {
  CandidateQuery q{kSelectFiles, {}};
  // Through the trigram index when the pattern has literals; in row id
  // order either way.
  const std::string narrow = RegexPrefilter(query, opts.Scope, folded);
  if (!narrow.empty()) {
    q.sql += " AND f.id IN (SELECT rowid FROM fts WHERE fts MATCH ?)";
    q.args.emplace_back(narrow);
  }
  addFilters(q.sql, q.args, opts);
  if (!narrow.empty()) q.sql += " ORDER BY f.id";
  return q;
}

CandidateQuery vectorCandidates(const SearchOpts& opts) {
  CandidateQuery q{"SELECT f.id, v.vec FROM files f JOIN vecs v ON v.file_id = f.id WHERE 1=1", {}};
  addFilters(q.sql, q.args, opts);
  return q;
}

}  // namespace store
