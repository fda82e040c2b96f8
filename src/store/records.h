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

// Most hits a search returns unless asked for another number.
inline constexpr int kSearchLimit = 500;

// Longest query a search takes, in characters; a longer one is refused at
// once (ErrorCode::TooLong) rather than left to cost time and memory.
inline constexpr size_t kMaxQueryChars = 10000;

enum class SearchMode { Normal, Exact, Regex, Fts, Semantic };

inline constexpr std::array<std::pair<SearchMode, std::string_view>, 5> kSearchModeNames{{
    {SearchMode::Normal, "normal"},
    {SearchMode::Exact, "exact"},
    {SearchMode::Regex, "regex"},
    {SearchMode::Fts, "fts"},
    {SearchMode::Semantic, "semantic"},
}};

// Where a query is looked for: the file name, the text, or both.
enum class SearchScope { All, Name, Content };

inline constexpr std::array<std::pair<SearchScope, std::string_view>, 3> kSearchScopeNames{{
    {SearchScope::All, "all"},
    {SearchScope::Name, "name"},
    {SearchScope::Content, "content"},
}};

namespace detail {

template <class E, size_t N>
constexpr std::optional<E> valueNamed(const std::array<std::pair<E, std::string_view>, N>& names,
                                      std::string_view name) {
  if (name.empty()) return names[0].first;
  for (const auto& [value, n] : names) {
    if (n == name) return value;
  }
  return std::nullopt;
}

template <class E, size_t N>
constexpr std::string_view nameOf(const std::array<std::pair<E, std::string_view>, N>& names,
                                  E value) {
  for (const auto& [v, n] : names) {
    if (v == value) return n;
  }
  return names[0].second;
}

}  // namespace detail

// The mode a user or a script names; "" is the normal mode too.
constexpr std::optional<SearchMode> ParseSearchMode(std::string_view name) {
  return detail::valueNamed(kSearchModeNames, name);
}

constexpr std::string_view SearchModeName(SearchMode mode) {
  return detail::nameOf(kSearchModeNames, mode);
}

// The scope a user or a script names; "" is all of a file too.
constexpr std::optional<SearchScope> ParseSearchScope(std::string_view name) {
  return detail::valueNamed(kSearchScopeNames, name);
}

constexpr std::string_view SearchScopeName(SearchScope scope) {
  return detail::nameOf(kSearchScopeNames, scope);
}

struct SearchOpts {
  int Limit = 0;                  // 0 or less: kSearchLimit
  std::vector<std::string> Exts;  // lower case with dot; empty keeps all
  std::string PathPrefix;         // empty keeps all
  // Modified in [ModifiedFrom, ModifiedBefore), Unix seconds; unset: unbounded.
  std::optional<int64_t> ModifiedFrom, ModifiedBefore;
  // Size in bytes in [MinSize, MaxSize], both ends included; unset: unbounded.
  std::optional<int64_t> MinSize, MaxSize;
  SearchScope Scope = SearchScope::All;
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
