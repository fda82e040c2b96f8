/*
 * Turns the search form's rows into store enums, and a finished search's numbers, paths and
 * extensions into the text shown for it. No function here keeps state or calls another, so they
 * can be used in any order.
 */
#include "app/shell/search_texts.h"

#include "common/strfmt.h"
#include "common/utf8.h"

namespace app {

std::vector<std::string> pushedHistory(const std::vector<std::string>& old,
                                       const std::string& query) {
  // Starting with query and skipping its equals moves a repeated search to the front: b pushed on
  // [a, b, c] gives [b, a, c].
  std::vector<std::string> out{query};
  for (const auto& h : old) {
    if (out.size() >= kHistoryMax) break;
    if (h != query) out.push_back(h);
  }
  return out;
}

store::SearchMode modeForRow(int row) {
  switch (row) {
    case 1: return store::SearchMode::Exact;
    case 2: return store::SearchMode::Regex;
    case 3: return store::SearchMode::Fts;
    case 4: return store::SearchMode::Semantic;
    default: return store::SearchMode::Normal;
  }
}

store::SearchScope scopeForRow(int row) {
  switch (row) {
    case 1: return store::SearchScope::Name;
    case 2: return store::SearchScope::Content;
    default: return store::SearchScope::All;
  }
}

std::string searchDoneText(size_t hits, int limit, double seconds, int added) {
  const std::string note = added > 0 ? common::strfmt("（含 %d 个语义相近结果）", added) : "";
  // A count equal to limit takes the capped text: 200 hits at limit 200. The cast keeps the
  // comparison signed.
  const char* fmt = static_cast<long long>(hits) < limit
                        ? "返回 %zu 个结果，耗时 %.3f 秒，搜索完成。%s"
                        : "返回 %zu 个结果（已达显示上限），耗时 %.3f 秒，搜索完成。%s";
  return common::strfmt(fmt, hits, seconds, note.c_str());
}

std::string parentFolder(const std::string& path, platform::PathStyle style) {
  const bool windows = style == platform::PathStyle::Windows;
  const size_t cut = windows ? path.find_last_of("/\\") : path.find_last_of('/');
  if (cut == std::string::npos) return {};
  // A file in a root keeps the root's separator: C:\a.txt gives C:\, /a gives /.
  if (cut == 0) return path.substr(0, 1);
  // C:\a.txt is cut at 2; without this case C: would remain, which Windows reads as the drive's
  // current folder.
  if (windows && cut == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, cut);
}

std::string typeCell(const std::string& ext) {
  std::string e = ext.starts_with('.') ? ext.substr(1) : ext;
  for (char& c : e) {
    // Only ASCII letters change, so the bytes of multi-byte UTF-8 characters stay intact.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return e;
}

}  // namespace app
