#include "store/search/verify.h"

#include "common/fold.h"

#include "store/search/query_sql.h"
#include "store/search/regex.h"
#include "store/search/snippet.h"

namespace store {

TextCheck::TextCheck(const QueryPlan& plan) : plan_(plan) {
  if (plan.phrase) phraseRe_ = CompileRegex(plan.phrase->pattern, nullptr);
  for (const auto& w : plan.wrappable) wordRes_.push_back(CompileRegex(w.pattern, nullptr));
}

// The snippet around the first match of re, on the text's own characters:
// in the text as it is when it matches there (most texts hold the folded
// form itself, and folding costs more than matching), else in its folding.
std::optional<std::string> TextCheck::snippetOf(const RE2& re, std::string_view content) const {
  re2::StringPiece m;
  if (re.Match(content, 0, content.size(), RE2::UNANCHORED, &m, 1)) {
    const auto start = static_cast<size_t>(m.data() - content.data());
    return snippetAround(content, start, start + m.size());
  }
  if (!plan_.folded) return std::nullopt;
  const common::FoldedText f = common::foldWithOrigin(content);
  if (f.origin.empty()) return std::nullopt;  // folding changes nothing
  const std::string_view text = f.text;
  if (!re.Match(text, 0, text.size(), RE2::UNANCHORED, &m, 1)) return std::nullopt;
  const auto start = static_cast<size_t>(m.data() - text.data());
  return snippetAround(content, f.originOf(start), f.originOf(start + m.size()));
}

// Whether re matches text, or its folding when the index folds; the text
// as it is first, as above.
bool TextCheck::matches(const RE2& re, std::string_view text) const {
  if (RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), re)) return true;
  if (!plan_.folded) return false;
  const std::string folded = common::foldText(text);
  return folded != text && RE2::PartialMatch(re2::StringPiece(folded.data(), folded.size()), re);
}

bool TextCheck::wrappableIn(std::string_view name, std::string_view content, SearchScope scope) const {
  for (const auto& re : wordRes_) {
    if (!re) return false;
    if (!(inName(scope) && matches(*re, name)) && !(inContent(scope) && matches(*re, content))) {
      return false;
    }
  }
  return true;
}

std::string TextCheck::wrappedSnippet(std::string_view content) const {
  for (const auto& re : wordRes_) {
    if (!re) continue;
    if (auto s = snippetOf(*re, content)) return *s;
  }
  return makeSnippet(content, plan_.snippetTerms, plan_.folded);
}

std::string TextCheck::snippet(std::string_view content) const {
  if (phraseRe_) {
    if (auto s = snippetOf(*phraseRe_, content)) return *s;
  }
  return makeSnippet(content, plan_.snippetTerms, plan_.folded);
}

bool TextCheck::phraseIn(std::string_view name, std::string_view content,
                         SearchScope scope) const {
  if (!phraseRe_) return false;
  return (inName(scope) && matches(*phraseRe_, name)) ||
         (inContent(scope) && matches(*phraseRe_, content));
}

std::optional<std::string> regexSnippet(const RE2& re, const sql::Stmt& row, SearchScope scope) {
  re2::StringPiece m;
  std::string_view subject;
  auto matches = [&](std::string_view text) {
    if (!re.Match(text, 0, text.size(), RE2::UNANCHORED, &m, 1)) return false;
    subject = text;
    return true;
  };
  if (!(inName(scope) && matches(row.text(2))) && !(inContent(scope) && matches(row.text(6)))) {
    return std::nullopt;
  }
  const size_t start = static_cast<size_t>(m.data() - subject.data());
  return snippetAround(subject, start, start + m.size());
}

}  // namespace store
