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

// The text as the plan's patterns see it: folded when the index folds.
std::string_view TextCheck::seen(std::string_view text, std::string& keep) const {
  if (!plan_.folded) return text;
  keep = common::foldText(text);
  return keep;
}

// The snippet around the first match of re, on the text's own characters.
std::optional<std::string> TextCheck::snippetOf(const RE2& re, std::string_view content) const {
  const common::FoldedText f =
      plan_.folded ? common::foldWithOrigin(content) : common::FoldedText{std::string(), {}};
  const std::string_view text = f.origin.empty() ? content : std::string_view(f.text);
  re2::StringPiece m;
  if (!re.Match(text, 0, text.size(), RE2::UNANCHORED, &m, 1)) return std::nullopt;
  const auto start = static_cast<size_t>(m.data() - text.data());
  return snippetAround(content, f.originOf(start), f.originOf(start + m.size()));
}

bool TextCheck::wrappableIn(std::string_view name, std::string_view content, SearchScope scope) const {
  std::string keepName, keepContent;
  const std::string_view n = inName(scope) ? seen(name, keepName) : std::string_view();
  const std::string_view t = inContent(scope) ? seen(content, keepContent) : std::string_view();
  auto has = [](std::string_view text, const RE2& re) {
    return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), re);
  };
  for (const auto& re : wordRes_) {
    if (!re) return false;
    if (!(inName(scope) && has(n, *re)) && !(inContent(scope) && has(t, *re))) return false;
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
  auto has = [&](std::string_view text) {
    std::string keep;
    const std::string_view t = seen(text, keep);
    return RE2::PartialMatch(re2::StringPiece(t.data(), t.size()), *phraseRe_);
  };
  return (inName(scope) && has(name)) || (inContent(scope) && has(content));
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
