#include "store/search/verify.h"

#include "store/search/query_sql.h"
#include "store/search/regex.h"
#include "store/search/snippet.h"

namespace store {

TextCheck::TextCheck(const QueryPlan& plan) : plan_(plan) {
  if (plan.phrase) phraseRe_ = CompileRegex(plan.phrase->pattern, nullptr);
  for (const auto& w : plan.wrappable) wordRes_.push_back(CompileRegex(w.pattern, nullptr));
}

bool TextCheck::wrappableIn(std::string_view name, std::string_view content, SearchScope scope) const {
  auto has = [](std::string_view text, const RE2& re) {
    return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), re);
  };
  for (const auto& re : wordRes_) {
    if (!re) return false;
    if (!(inName(scope) && has(name, *re)) && !(inContent(scope) && has(content, *re))) return false;
  }
  return true;
}

std::string TextCheck::wrappedSnippet(std::string_view content) const {
  re2::StringPiece m;
  for (const auto& re : wordRes_) {
    if (re && re->Match(content, 0, content.size(), RE2::UNANCHORED, &m, 1)) {
      const auto start = static_cast<size_t>(m.data() - content.data());
      return snippetAround(content, start, start + m.size());
    }
  }
  return makeSnippet(content, plan_.snippetTerms);
}

std::string TextCheck::snippet(std::string_view content) const {
  re2::StringPiece m;
  if (phraseRe_ && phraseRe_->Match(content, 0, content.size(), RE2::UNANCHORED, &m, 1)) {
    const auto start = static_cast<size_t>(m.data() - content.data());
    return snippetAround(content, start, start + m.size());
  }
  return makeSnippet(content, plan_.snippetTerms);
}

bool TextCheck::phraseIn(std::string_view name, std::string_view content,
                         SearchScope scope) const {
  auto has = [&](std::string_view text) {
    return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *phraseRe_);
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
