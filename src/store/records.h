// The records that cross the index store's boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace store {

struct FileMeta {
  int64_t ID = 0;
  std::string Path;
  std::string Name;
  std::string Ext;
  int64_t Mtime = 0;  // Unix seconds
  int64_t Size = 0;   // bytes
};

struct Hit : FileMeta {
  std::string Snippet;  // one line around the first match, the match in [ ]
  std::string Content;  // the file's whole indexed text; empty unless asked for
  bool Semantic = false;
  double Score = 0;     // similarity of a semantic hit, else 0
};

enum class SearchMode { Normal, Exact, Regex, Fts, Semantic };

inline constexpr std::array<std::pair<SearchMode, std::string_view>, 5> kSearchModeNames{{
    {SearchMode::Normal, "normal"},
    {SearchMode::Exact, "exact"},
    {SearchMode::Regex, "regex"},
    {SearchMode::Fts, "fts"},
    {SearchMode::Semantic, "semantic"},
}};

// The mode a user or a script names; "" is the normal mode too.
constexpr std::optional<SearchMode> ParseSearchMode(std::string_view name) {
  if (name.empty()) return SearchMode::Normal;
  for (const auto& [mode, n] : kSearchModeNames) {
    if (n == name) return mode;
  }
  return std::nullopt;
}

constexpr std::string_view SearchModeName(SearchMode mode) {
  for (const auto& [m, n] : kSearchModeNames) {
    if (m == mode) return n;
  }
  return "normal";
}

struct SearchOpts {
  int Limit = 0;                  // 0 or less: 500
  std::vector<std::string> Exts;  // lower case with dot; empty keeps all
  std::string PathPrefix;         // empty keeps all
  std::string Scope;              // "name", "content", or empty for both
  SearchMode Mode = SearchMode::Normal;
  // Fill Hit.Content. Lists of hundreds of hits need only the snippets and
  // load one text by id (Store::ContentOf) when it is shown.
  bool WithContent = true;
};

struct IndexStats {
  int64_t Scanned = 0;
  int64_t Added = 0;
  int64_t Updated = 0;
  int64_t Removed = 0;
  int64_t Failed = 0;
};

}  // namespace store
