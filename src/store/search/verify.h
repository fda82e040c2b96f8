// The exact check of the rows the indexes narrowed to, over their text,
// and the snippet that shows where a hit matched.
#pragma once

#include <re2/re2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"
#include "store/search/plan.h"
#include "store/sqlite.h"

namespace store {

class TextCheck {
 public:
  explicit TextCheck(const QueryPlan& plan);

  // The snippet of a hit: around the phrase where it was found, else
  // around the first term that occurs.
  std::string snippet(std::string_view content) const;

  // Whether the plan has a phrase that the pattern finds in more forms
  // than the indexes' as typed (hard-wrapped text).
  bool widens() const { return phraseRe_ != nullptr && plan_.phrase->widens; }

  // Whether the phrase is in the name or the text, where scope looks.
  bool phraseIn(std::string_view name, std::string_view content, SearchScope scope) const;

  // Normal mode: whether every word that may wrap is in the name or the
  // text, as typed or wrapped; and the snippet around the first of them.
  bool wrappableIn(std::string_view name, std::string_view content, SearchScope scope) const;
  std::string wrappedSnippet(std::string_view content) const;

 private:
  bool matches(const RE2& re, std::string_view text) const;
  std::optional<std::string> snippetOf(const RE2& re, std::string_view content) const;

  const QueryPlan& plan_;
  std::unique_ptr<RE2> phraseRe_;  // null without a phrase
  std::vector<std::unique_ptr<RE2>> wordRes_;  // one per word of plan_.wrappable
};

// The snippet around the first match of re in the name or the text of a
// row of hit columns, where scope looks; nothing when neither matches.
// Each is matched on its own, so that ^ and $ anchor at the start and end
// of either (joined, ^ could only ever meet the name). The text is read
// only when the name does not match.
std::optional<std::string> regexSnippet(const RE2& re, const sql::Stmt& row, SearchScope scope);

}  // namespace store
