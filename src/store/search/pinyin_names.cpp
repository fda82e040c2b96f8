/*
 * Appends files whose names match the query's letters in pinyin to the hits found earlier, up to
 * the limit. One query ranks the ids, a second reads the rows of the ids kept, and a map by id
 * brings those rows back into rank order. The caller's seen set keeps out files already listed and
 * takes in each one added.
 */
#include "store/search/pinyin_names.h"

#include <unordered_map>

#include "common/pinyin.h"
#include "store/search/query_sql.h"
#include "store/search/snippet.h"

namespace store {

common::Status addPinyinHits(detail::Conn& c, const std::string& query, const SearchOpts& opts,
                             std::unordered_set<int64_t>& seen, std::vector<Hit>& hits) {
  const size_t limit = static_cast<size_t>(effectiveLimit(opts));
  // Returning when hits is full also keeps limit - hits.size() below from wrapping around, as both
  // are unsigned.
  if (hits.size() >= limit || opts.Scope == SearchScope::Content) return {};
  const std::string letters = common::pinyinLetters(query);
  if (letters.empty()) return {};
  // An index opened read-only may be from before the pinyin was kept.
  bool kept = false;
  auto probe = sql::forEachRow(c.db(), "SELECT 1 FROM sqlite_master WHERE type='table' AND name='name_pinyin'",
                               {}, [&](const sql::Stmt&) {
                                 kept = true;
                                 return false;
                               });
  if (!probe) return std::unexpected(probe.error());
  if (!kept) return {};

  // The matching ids in their order first, reading no file's text; then
  // the rows of the few kept. Three letters or more are narrowed by the
  // trigrams of the names' spellings; two are matched against every key.
  std::string sql = "SELECT f.id FROM name_pinyin p JOIN files f ON f.id = p.file_id WHERE ";
  std::vector<sql::Arg> args;
  if (letters.size() >= 3) {
    sql += "p.file_id IN (SELECT rowid FROM name_pinyin_fts WHERE name_pinyin_fts MATCH ?) AND ";
    args.emplace_back("\"" + letters + "\"");
  }
  sql += "pinyin_match(p.key, ?) > 0";
  args.emplace_back(letters);
  addFilters(sql, args, opts);
  sql += " ORDER BY pinyin_match(p.key, ?) DESC, f.id LIMIT ?";
  args.emplace_back(letters);
  // Rows already seen may come back too, so the SQL limit allows for all of them: with a limit of
  // 20, 15 hits and 15 seen ids it asks for 20 rows, which leaves room for 5 new ones.
  args.emplace_back(static_cast<int64_t>(limit - hits.size() + seen.size()));
  std::vector<int64_t> ids;
  auto listed = sql::forEachRow(c.db(), sql, args, [&](const sql::Stmt& r) {
    if (!seen.count(r.int64(0))) ids.push_back(r.int64(0));
    return ids.size() < limit - hits.size();
  });
  if (!listed) return std::unexpected(listed.error());
  if (ids.empty()) return {};

  std::string rowsSql = std::string(kSelectFiles) + " AND f.id IN (";
  std::vector<sql::Arg> rowArgs;
  for (size_t i = 0; i < ids.size(); ++i) {
    rowsSql += i ? ",?" : "?";
    rowArgs.emplace_back(ids[i]);
  }
  rowsSql += ")";
  std::unordered_map<int64_t, Hit> byId;
  const std::vector<std::string> terms{query};
  auto read = sql::forEachRow(c.db(), rowsSql, rowArgs, [&](const sql::Stmt& row) {
    Hit h = hitFromRow(row, opts.WithContent);
    h.Snippet = makeSnippet(row.text(6), terms);
    byId.emplace(h.ID, std::move(h));
    return true;
  });
  if (!read) return std::unexpected(read.error());
  for (int64_t id : ids) {
    auto it = byId.find(id);
    // An id the second query returns no row for is left out and not marked as seen.
    if (it == byId.end()) continue;
    seen.insert(id);
    hits.push_back(std::move(it->second));
  }
  return {};
}

}  // namespace store
