#include "store/search.h"

#include <re2/re2.h>

#include <memory>
#include <optional>
#include <unordered_set>

#include "common/utf8.h"
#include "store/bigram.h"
#include "store/fts_terms.h"
#include "store/phrase.h"
#include "store/regex.h"
#include "store/rows.h"
#include "store/snippet.h"
#include "store/store.h"

namespace store {

using common::Result;

namespace {

// Terms shorter than this cannot be found through the trigram index.
constexpr size_t kTrigram = 3;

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

const char* const kSelectFiles =
    "SELECT f.id, f.path, f.name, f.ext, f.mtime, f.size, f.content FROM files f WHERE 1=1";

}  // namespace

Hit hitFromRow(const sql::Stmt& st, bool withContent) {
  Hit h;
  detail::readFileMeta(st, h);
  if (withContent) h.Content = st.text(6);
  return h;
}

namespace {

// A substring condition for a short term, case folded like the trigram
// index. Terms with no cased letters need no folding of the column.
void addShortTerm(std::string& sql, std::vector<sql::Arg>& args, const std::string& term,
                  std::string_view scope) {
  const std::string folded = common::lowerText(term);
  // Only letters of the cased scripts need the column folded.
  bool cased = false;
  for (size_t i = 0; i < folded.size(); i += common::decodeAt(folded, i).len) {
    const char32_t c = common::decodeAt(folded, i).cp;
    cased = cased || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c < 0x530) ||
            (c >= 0xFF41 && c <= 0xFF5A);
  }
  auto cond = [&](const char* col) {
    return cased ? std::string("instr(fsfold(") + col + "), ?) > 0"
                 : std::string("instr(") + col + ", ?) > 0";
  };
  if (scope == "name") {
    sql += " AND " + cond("f.name");
    args.emplace_back(folded);
  } else if (scope == "content") {
    sql += " AND " + cond("f.content");
    args.emplace_back(folded);
  } else {
    sql += " AND (" + cond("f.name") + " OR " + cond("f.content") + ")";
    args.emplace_back(folded);
    args.emplace_back(folded);
  }
}

}  // namespace

int effectiveLimit(const SearchOpts& opts) { return opts.Limit > 0 ? opts.Limit : kDefaultLimit; }

std::string ftsPhrase(std::string_view term, std::string_view scope) {
  std::string out;
  if (scope == "name") {
    out = "name : ";
  } else if (scope == "content") {
    out = "content : ";
  }
  out += '"';
  for (char c : term) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string likeEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 4);
  for (char c : s) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

void addFilters(std::string& sql, std::vector<sql::Arg>& args, const SearchOpts& opts) {
  if (!opts.Exts.empty()) {
    sql += " AND f.ext IN (";
    for (size_t i = 0; i < opts.Exts.size(); ++i) {
      sql += i ? ",?" : "?";
      args.emplace_back(opts.Exts[i]);
    }
    sql += ")";
  }
  if (!opts.PathPrefix.empty()) {
    sql += " AND f.path LIKE ? ESCAPE '\\'";
    args.emplace_back(likeEscape(opts.PathPrefix) + "%");
  }
}

namespace {

// A short CJK term as a query of the side index. A single character is the
// first of a stored pair, or the last of its run stored alone: a prefix.
std::string bigramPhrase(const std::string& term, std::string_view scope) {
  std::string p = ftsPhrase(term, scope);
  if (common::countChars(term) == 1) p += '*';
  return p;
}

}  // namespace

Result<std::vector<Hit>> Store::Search(const std::string& query, const SearchOpts& opts) {
  if (opts.Mode == SearchMode::Regex) return regexSearch(query, opts);
  if (opts.Mode == SearchMode::Semantic) return semanticSearch(query, opts);

  auto c = db_->acquireRead();
  if (!c) return std::unexpected(c.error());
  // Terms of three or more characters go to the full-text index; shorter
  // CJK ones to the side index once it covers every row; other short ones
  // are found as substrings of the rows.
  std::vector<std::string> terms;
  std::string match, bigramMatch;
  if (opts.Mode == SearchMode::Fts) {
    match = common::trimSpace(query);
    if (const auto shortOnes = shortFtsTerms(match); !shortOnes.empty()) {
      std::string list;
      for (const auto& t : shortOnes) list += (list.empty() ? "" : ", ") + t;
      return std::unexpected(common::Error{
          "terms shorter than three characters cannot be searched in this mode: " + list +
              "; use the normal mode",
          common::ErrorCode::ShortTerms});
    }
  } else if (opts.Mode == SearchMode::Exact) {
    if (auto q = common::trimSpace(query); !q.empty()) terms.emplace_back(q);
  } else {
    terms = splitFields(query);
  }
  std::vector<std::string> shortTerms;
  std::optional<bool> bigramsReady;
  for (auto& t : terms) {
    if (common::countChars(t) >= kTrigram) {
      if (!match.empty()) match += ' ';
      match += ftsPhrase(t, opts.Scope);
      continue;
    }
    if (isBigramTerm(t)) {
      if (!bigramsReady) {
        auto ready = detail::bigramsComplete(*c);
        if (!ready) return std::unexpected(ready.error());
        bigramsReady = *ready;
      }
      if (*bigramsReady) {
        if (!bigramMatch.empty()) bigramMatch += ' ';
        bigramMatch += bigramPhrase(t, opts.Scope);
        continue;
      }
    }
    shortTerms.push_back(std::move(t));
  }
  if (match.empty() && bigramMatch.empty() && shortTerms.empty()) return std::vector<Hit>{};

  std::string sql;
  std::vector<sql::Arg> args;
  if (!match.empty()) {
    sql = kSelectFts;
    args.emplace_back(match);
    if (!bigramMatch.empty()) {
      sql += " AND f.id IN (SELECT rowid FROM bigrams WHERE bigrams MATCH ?)";
      args.emplace_back(bigramMatch);
    }
  } else if (!bigramMatch.empty()) {
    sql = kSelectBigrams;
    args.emplace_back(bigramMatch);
  } else {
    sql = kSelectFiles;
  }
  for (const auto& t : shortTerms) addShortTerm(sql, args, t, opts.Scope);
  addFilters(sql, args, opts);
  if (!match.empty()) {
    sql += " ORDER BY rank LIMIT ?";
  } else if (!bigramMatch.empty()) {
    sql += " ORDER BY bigrams.rowid LIMIT ?";
  } else {
    sql += " LIMIT ?";
  }
  args.emplace_back(int64_t{effectiveLimit(opts)});

  const std::vector<std::string> snippetTerms = splitFields(query);
  // An exact phrase is also looked for as hard-wrapped text has it, and its
  // snippet marks it where it was found.
  std::optional<PhraseQuery> phrase;
  std::unique_ptr<RE2> phraseRe;
  if (opts.Mode == SearchMode::Exact) {
    // Only CJK words can wrap into pieces that need the side index.
    bool cjk = false;
    for (size_t i = 0, len = 1; i < query.size() && !cjk; i += len) {
      cjk = decodeBigramChar(query, i, len);
    }
    if (!bigramsReady && cjk) {
      auto ready = detail::bigramsComplete(*c);
      if (!ready) return std::unexpected(ready.error());
      bigramsReady = *ready;
    }
    phrase = buildPhraseQuery(query, opts.Scope, bigramsReady.value_or(false));
    phraseRe = CompileRegex(phrase->pattern, nullptr);
  }
  auto snippetOf = [&](std::string_view content) {
    re2::StringPiece m;
    if (phraseRe && phraseRe->Match(content, 0, content.size(), RE2::UNANCHORED, &m, 1)) {
      const auto start = static_cast<size_t>(m.data() - content.data());
      return snippetAround(content, start, start + m.size());
    }
    return makeSnippet(content, snippetTerms);
  };

  std::vector<Hit> hits;
  auto done = sql::forEachRow(c->db(), sql, args, [&](const sql::Stmt& row) {
    Hit h = hitFromRow(row, opts.WithContent);
    h.Snippet = snippetOf(row.text(6));
    hits.push_back(std::move(h));
    return true;
  });
  if (!done) return std::unexpected(done.error());

  // Then the files that have the phrase only wrapped, after those that have
  // it as typed (unranked: ranking every candidate would cost more than the
  // search).
  const size_t limit = static_cast<size_t>(effectiveLimit(opts));
  if (!phraseRe || !phrase->widens || (phrase->candidates.empty() && phrase->either.empty()) ||
      hits.size() >= limit) {
    return hits;
  }
  std::unordered_set<int64_t> seen;
  for (const auto& h : hits) seen.insert(h.ID);
  // The files with the phrase as typed were all read above and are skipped
  // as seen. Leaving them out of the query costs a second evaluation of the
  // phrase: worth it only when they are many.
  const bool leaveOut = !match.empty() && seen.size() > static_cast<size_t>(kFewCandidates);
  auto excluded = [&](const std::string& expr) {
    return leaveOut ? "(" + expr + ") NOT " + match : expr;
  };
  std::string wide;
  std::vector<sql::Arg> wideArgs;
  if (!phrase->candidates.empty()) {
    // Few files with the words close together are read by id. Only more
    // are narrowed by the white space, which costs a lookup of each of its
    // many trigrams.
    const int64_t cap = static_cast<int64_t>(seen.size()) + kFewCandidates + 1;
    int64_t rows = 0;
    std::vector<int64_t> ids;
    auto listed = sql::forEachRow(c->db(), "SELECT rowid FROM fts WHERE fts MATCH ? LIMIT ?",
                                  {phrase->candidates, cap}, [&](const sql::Stmt& row) {
                                    ++rows;
                                    if (!seen.count(row.int64(0))) ids.push_back(row.int64(0));
                                    return true;
                                  });
    if (!listed) return std::unexpected(listed.error());
    if (rows < cap && ids.size() <= static_cast<size_t>(kFewCandidates)) {
      if (ids.empty()) return hits;
      wide = kSelectFiles;
      wide += " AND f.id IN (";
      for (size_t i = 0; i < ids.size(); ++i) {
        wide += i ? ",?" : "?";
        wideArgs.emplace_back(ids[i]);
      }
      wide += ")";
    } else {
      std::string narrow = phrase->candidates;
      if (!phrase->otherSpace.empty()) narrow = "(" + narrow + ") AND " + phrase->otherSpace;
      wide = kSelectFts;
      wideArgs.emplace_back(excluded(narrow));
    }
  } else if (!phrase->otherSpace.empty()) {
    wide = kSelectFts;
    wideArgs.emplace_back(excluded(phrase->otherSpace));
  } else {
    wide = kSelectFiles;
    if (leaveOut) {
      wide += " AND f.id NOT IN (SELECT rowid FROM fts WHERE fts MATCH ?)";
      wideArgs.emplace_back(match);
    }
  }
  for (const auto& e : phrase->either) {
    wide += " AND f.id IN (";
    if (!e.trigrams.empty()) {
      wide += "SELECT rowid FROM fts WHERE fts MATCH ? UNION ";
      wideArgs.emplace_back(e.trigrams);
    }
    wide += "SELECT rowid FROM bigrams WHERE bigrams MATCH ?)";
    wideArgs.emplace_back(e.bigrams);
  }
  addFilters(wide, wideArgs, opts);
  const bool inName = opts.Scope != "content", inContent = opts.Scope != "name";
  auto more = sql::forEachRow(c->db(), wide, wideArgs, [&](const sql::Stmt& row) {
    if (seen.count(row.int64(0))) return true;
    const std::string_view name = row.text(2), content = row.text(6);
    auto has = [&](std::string_view text) {
      return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *phraseRe);
    };
    if (!(inName && has(name)) && !(inContent && has(content))) return true;
    Hit h = hitFromRow(row, opts.WithContent);
    h.Snippet = snippetOf(content);
    hits.push_back(std::move(h));
    return hits.size() < limit;
  });
  if (!more) return std::unexpected(more.error());
  return hits;
}

std::unique_ptr<RE2> CompileRegex(const std::string& query, std::string* error) {
  RE2::Options ro;
  ro.set_log_errors(false);
  auto re = std::make_unique<RE2>(query, ro);
  if (re->ok()) return re;
  if (error) *error = re->error();
  return nullptr;
}

Result<std::vector<Hit>> Store::regexSearch(const std::string& query, const SearchOpts& opts) {
  std::string why;
  const auto compiled = CompileRegex(query, &why);
  if (!compiled) return common::fail("error parsing regexp: " + why);
  const RE2& re = *compiled;

  std::string sql = kSelectFiles;
  std::vector<sql::Arg> args;
  // Candidates through the trigram index when the pattern has literals;
  // in row id order either way, so the limit keeps the same rows.
  const std::string narrow = RegexPrefilter(query, opts.Scope);
  if (!narrow.empty()) {
    sql += " AND f.id IN (SELECT rowid FROM fts WHERE fts MATCH ?)";
    args.emplace_back(narrow);
  }
  addFilters(sql, args, opts);
  if (!narrow.empty()) sql += " ORDER BY f.id";
  const size_t limit = static_cast<size_t>(effectiveLimit(opts));

  std::vector<Hit> hits;
  auto c = db_->acquireRead();
  if (!c) return std::unexpected(c.error());
  // With both scopes, the name and the content are matched each on its
  // own, so that ^ and $ anchor at the start and end of either (joined,
  // ^ could only ever meet the name).
  const bool inName = opts.Scope != "content", inContent = opts.Scope != "name";
  auto done = sql::forEachRow(c->db(), sql, args, [&](const sql::Stmt& row) {
    re2::StringPiece m;
    std::string_view subject;
    auto matches = [&](std::string_view text) {
      if (!re.Match(text, 0, text.size(), RE2::UNANCHORED, &m, 1)) return false;
      subject = text;
      return true;
    };
    if (!(inName && matches(row.text(2))) && !(inContent && matches(row.text(6)))) return true;
    const size_t start = static_cast<size_t>(m.data() - subject.data());
    Hit h = hitFromRow(row, opts.WithContent);
    h.Snippet = snippetAround(subject, start, start + m.size());
    hits.push_back(std::move(h));
    return hits.size() < limit;
  });
  if (!done) return std::unexpected(done.error());
  return hits;
}

}  // namespace store
