#include "store/search/snippet.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "common/fold.h"
#include "common/utf8.h"

namespace store {
namespace {

constexpr size_t kSnippetWindow = 262144;  // bytes of text looked at
constexpr size_t kContext = 28;            // characters each side
constexpr size_t kHeadChars = 60;          // characters when nothing matches

// Byte offsets of every character start in s, plus s.size() at the end.
std::vector<size_t> charStarts(std::string_view s) {
  std::vector<size_t> st;
  st.reserve(s.size() + 1);
  for (size_t i = 0; i < s.size(); i += common::decodeAt(s, i).len) st.push_back(i);
  st.push_back(s.size());
  return st;
}

// Text of characters [a, b) with invalid bytes as U+FFFD.
std::string charsRange(std::string_view s, const std::vector<size_t>& st, size_t a, size_t b) {
  return common::firstChars(s.substr(st[a], st[b] - st[a]), b - a);
}

std::string framed(std::string_view s, const std::vector<size_t>& st, size_t b, size_t n) {
  const size_t total = st.size() - 1;
  const size_t from = b > kContext ? b - kContext : 0;
  const size_t to = std::min(total, b + n + kContext);
  std::string out;
  if (from > 0) out += "...";
  out += charsRange(s, st, from, b);
  out += '[';
  out += charsRange(s, st, b, b + n);
  out += ']';
  out += charsRange(s, st, b + n, to);
  if (to < total) out += "...";
  return common::collapseSpace(out);
}

// The character index and length of the first term that occurs.
std::optional<std::pair<size_t, size_t>> firstTerm(std::string_view text, const std::vector<size_t>& st,
                                                   const std::vector<std::string>& terms) {
  const size_t total = st.size() - 1;

  // Lower-case character by character so that character positions agree.
  std::vector<char32_t> lower;
  lower.reserve(total);
  for (size_t k = 0; k < total; ++k) lower.push_back(common::lowerChar(common::decodeAt(text, st[k]).cp));

  for (const auto& term : terms) {
    std::vector<char32_t> t;
    for (size_t i = 0; i < term.size();) {
      auto d = common::decodeAt(term, i);
      t.push_back(common::lowerChar(d.cp));
      i += d.len;
    }
    auto it = std::search(lower.begin(), lower.end(), t.begin(), t.end());
    if (it == lower.end()) continue;
    return std::make_pair(static_cast<size_t>(it - lower.begin()), t.size());
  }
  return std::nullopt;
}

}  // namespace

std::string makeSnippet(std::string_view text, const std::vector<std::string>& terms, bool folded) {
  if (text.size() > kSnippetWindow) text = text.substr(0, kSnippetWindow);
  const std::vector<std::string> none;
  const std::vector<std::string>* unfolded = &terms;  // looked for in the text as it is
  if (folded) {
    const common::FoldedText f = common::foldWithOrigin(text);
    if (!f.origin.empty()) {
      // Found in the folded text, shown on the text's own characters.
      const std::vector<size_t> fst = charStarts(f.text);
      if (auto at = firstTerm(f.text, fst, terms)) {
        return snippetAround(text, f.originOf(fst[at->first]), f.originOf(fst[at->first + at->second]));
      }
      unfolded = &none;  // no term in the folded text: the head of the text
    }
  }
  const std::vector<size_t> st = charStarts(text);
  const size_t total = st.size() - 1;
  if (auto at = firstTerm(text, st, *unfolded)) return framed(text, st, at->first, at->second);
  return common::collapseSpace(charsRange(text, st, 0, std::min(total, kHeadChars))) + "...";
}


std::string snippetAround(std::string_view text, size_t start, size_t end) {
  // Context is taken by characters on each side of the match only.
  start = std::min(start, text.size());
  end = std::clamp(end, start, text.size());
  auto before = text.substr(0, start);
  auto after = text.substr(end);
  // Last kContext characters of before.
  std::vector<size_t> bst = charStarts(before);
  const size_t bn = bst.size() - 1;
  const size_t bFrom = bn > kContext ? bn - kContext : 0;
  std::string out;
  if (bFrom > 0) out += "...";
  out += charsRange(before, bst, bFrom, bn);
  out += '[';
  out += common::firstChars(text.substr(start, end - start), common::countChars(text.substr(start, end - start)));
  out += ']';
  size_t i = 0, taken = 0;
  while (i < after.size() && taken < kContext) {
    i += common::decodeAt(after, i).len;
    ++taken;
  }
  out += common::firstChars(after.substr(0, i), taken);
  if (i < after.size()) out += "...";
  return common::collapseSpace(out);
}

}  // namespace store
