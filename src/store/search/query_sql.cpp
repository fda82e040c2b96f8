/*
 * Builds the SQL and FTS5 fragments of a search and turns its rows into hits. Conditions begin
 * with AND, so they extend a statement that already has a WHERE, as kSelectFiles does. The filter
 * values travel in args, in the order of their question marks.
 */
#include "store/search/query_sql.h"

#include "store/rows.h"

namespace store {

// Zero or a negative limit means the default.
int effectiveLimit(const SearchOpts& opts) { return opts.Limit > 0 ? opts.Limit : kSearchLimit; }

std::string_view scopeColumn(SearchScope scope) {
  switch (scope) {
    case SearchScope::Name: return "name";
    case SearchScope::Content: return "content";
    case SearchScope::All: break;
  }
  return {};
}

std::string ftsPhrase(std::string_view term, SearchScope scope) {
  std::string out;
  if (const auto column = scopeColumn(scope); !column.empty()) {
    out = column;
    out += " : ";
  }
  out += '"';
  for (char c : term) {
    // Doubling keeps a quote inside the phrase: a"b in the Name scope becomes name : "a""b".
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
  auto bound = [&](const std::optional<int64_t>& v, const char* cond) {
    if (!v) return;
    sql += cond;
    args.emplace_back(*v);
  };
  bound(opts.ModifiedFrom, " AND f.mtime >= ?");
  // The end date is exclusive, while both size bounds are inclusive.
  bound(opts.ModifiedBefore, " AND f.mtime < ?");
  bound(opts.MinSize, " AND f.size >= ?");
  bound(opts.MaxSize, " AND f.size <= ?");
}

Hit hitFromRow(const sql::Stmt& st, bool withContent) {
  Hit h;
  detail::readFileMeta(st, h);
  // Column 6 is f.content in kSelectFiles.
  if (withContent) h.Content = st.text(6);
  return h;
}

}  // namespace store
