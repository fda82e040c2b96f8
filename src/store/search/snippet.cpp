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

// The start of the character that ends at byte p (> 0), as reading s from
// its start would find it: an invalid byte is a character of its own.
size_t prevCharStart(std::string_view s, size_t p) {
  for (size_t k = 1; k <= 4 && k <= p; ++k) {
    const auto b = static_cast<unsigned char>(s[p - k]);
    if ((b & 0xC0) == 0x80) continue;
    const common::Decoded d = common::decodeAt(s, p - k);
    return d.valid && p - k + d.len == p ? p - k : p - 1;
  }
  return p - 1;
}

// The byte range of the first term that occurs in text, ignoring letter
// case. Lower-casing keeps every character's length in bytes, so offsets
// in the lowered text are offsets in the text.
std::optional<std::pair<size_t, size_t>> firstTerm(std::string_view text,
                                                   const std::vector<std::string>& terms) {
  const std::string lower = common::lowerText(text);
  for (const auto& term : terms) {
    const std::string t = common::lowerText(term);
    const size_t at = lower.find(t);
    if (at != std::string::npos) return std::make_pair(at, at + t.size());
  }
  return std::nullopt;
}

}  // namespace

std::string makeSnippet(std::string_view text, const std::vector<std::string>& terms, bool folded) {
  if (text.size() > kSnippetWindow) text = text.substr(0, kSnippetWindow);
  // A term as the text has it is taken first: most texts hold the folded
  // form itself, and folding a whole text costs more than the search.
  if (auto at = firstTerm(text, terms)) return snippetAround(text, at->first, at->second);
  if (folded) {
    const common::FoldedText f = common::foldWithOrigin(text);
    if (!f.origin.empty()) {
      // Found in the folded text, shown on the text's own characters.
      if (auto at = firstTerm(f.text, terms)) {
        return snippetAround(text, f.originOf(at->first), f.originOf(at->second));
      }
    }
  }
  return common::collapseSpace(common::firstChars(text, kHeadChars)) + "...";
}

std::string snippetAround(std::string_view text, size_t start, size_t end) {
  // Context is taken by characters on each side of the match only.
  start = std::min(start, text.size());
  end = std::clamp(end, start, text.size());
  size_t from = start;
  for (size_t n = 0; n < kContext && from > 0; ++n) from = prevCharStart(text, from);
  std::string out;
  if (from > 0) out += "...";
  const std::string_view before = text.substr(from, start - from);
  out += common::firstChars(before, before.size());
  out += '[';
  out += common::firstChars(text.substr(start, end - start), end - start);
  out += ']';
  const std::string_view after = text.substr(end);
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
