#include "store/phrase.h"

#include <re2/re2.h>

#include <algorithm>
#include <vector>

#include "common/utf8.h"
#include "store/search.h"

namespace store {
namespace {

// common::isSpace as a character class.
constexpr const char* kSpaceRun =
    "[\\t\\n\\x{0B}\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
    "\\x{202F}\\x{205F}\\x{3000}]+";
// Trigrams allowed between two parts of a phrase: a line break with up to
// about twenty blanks of indentation around it.
constexpr size_t kGapTokens = 24;
// A line break with the blanks around it.
constexpr const char* kWrap = "(?:[ \\t\\x{3000}]*\\r?\\n[ \\t\\x{3000}]*)?";

struct Char {
  std::string_view bytes;
  char32_t cp;
};

std::vector<Char> charsOf(std::string_view s) {
  std::vector<Char> out;
  for (size_t i = 0; i < s.size();) {
    const auto d = common::decodeAt(s, i);
    out.push_back({s.substr(i, d.len), d.cp});
    i += d.len;
  }
  return out;
}

std::string joined(const std::vector<Char>& cs, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) out += cs[i].bytes;
  return out;
}

std::string quoted(std::string_view text) { return ftsPhrase(text, ""); }

// The condition one white-space-free word of the phrase puts on a text, or
// "" when the trigram index cannot narrow it. Where the word may wrap (between
// two CJK characters), it is assumed to wrap at most once: then one of the
// two sides of the break, or both close together, is in the text.
std::string wordCondition(const std::vector<Char>& cs) {
  constexpr size_t kMin = 3;  // the trigram index finds nothing shorter
  const std::string whole = joined(cs, 0, cs.size());
  std::vector<std::string> any;
  bool wraps = false;
  for (size_t p = 1; p < cs.size(); ++p) {
    if (!wrapsAnywhere(cs[p - 1].cp) || !wrapsAnywhere(cs[p].cp)) continue;
    wraps = true;
    const size_t left = p, right = cs.size() - p;
    std::string term;
    if (left >= kMin && right >= kMin) {
      term = "NEAR(" + quoted(joined(cs, 0, p)) + " " + quoted(joined(cs, p, cs.size())) + ", " +
             std::to_string(kGapTokens) + ")";
    } else if (left >= kMin || right >= kMin) {
      term = quoted(left >= kMin ? joined(cs, 0, p) : joined(cs, p, cs.size()));
    } else {
      return {};  // both sides too short for the trigram index
    }
    if (std::find(any.begin(), any.end(), term) == any.end()) any.push_back(std::move(term));
  }
  if (!wraps) return cs.size() >= kMin ? quoted(whole) : std::string();
  std::string out = "(";
  for (size_t i = 0; i < any.size(); ++i) out += (i ? " OR " : "") + any[i];
  return out + ")";
}

}  // namespace

bool wrapsAnywhere(char32_t c) {
  return (c >= 0x3000 && c <= 0x30FF) ||    // CJK punctuation, kana
         (c >= 0x3400 && c <= 0x4DBF) ||    // Han extension A
         (c >= 0x4E00 && c <= 0x9FFF) ||    // Han
         (c >= 0xAC00 && c <= 0xD7AF) ||    // hangul
         (c >= 0xF900 && c <= 0xFAFF) ||    // Han compatibility
         (c >= 0xFF01 && c <= 0xFF60) ||    // full-width forms
         (c >= 0x20000 && c <= 0x3134F);    // Han extensions B and later
}

PhraseQuery buildPhraseQuery(std::string_view phrase, std::string_view scope) {
  PhraseQuery q;
  q.pattern = "(?i)";
  const auto cs = charsOf(common::trimSpace(phrase));
  std::vector<Char> word;
  std::vector<std::string> conditions;
  bool onlyPhrases = true;  // no word may wrap
  auto endWord = [&] {
    if (word.empty()) return;
    // A word the index cannot narrow leaves the others to do it.
    if (std::string c = wordCondition(word); !c.empty()) {
      onlyPhrases = onlyPhrases && c[0] == '"';
      conditions.push_back(std::move(c));
    }
    word.clear();
  };
  for (size_t i = 0; i < cs.size(); ++i) {
    if (common::isSpace(cs[i].cp)) {
      if (!word.empty()) {
        endWord();
        q.pattern += kSpaceRun;
        q.widens = true;
      }
      continue;
    }
    if (!word.empty() && wrapsAnywhere(word.back().cp) && wrapsAnywhere(cs[i].cp)) {
      q.pattern += kWrap;
      q.widens = true;
    }
    q.pattern += RE2::QuoteMeta(re2::StringPiece(cs[i].bytes.data(), cs[i].bytes.size()));
    word.push_back(cs[i]);
  }
  endWord();
  size_t gaps = 0;
  for (size_t i = 1; i < cs.size(); ++i) {
    gaps += common::isSpace(cs[i].cp) && !common::isSpace(cs[i - 1].cp) ? 1 : 0;
  }
  std::string expr;
  if (onlyPhrases && conditions.size() > 1) {
    // Words of one phrase lie close together: the white space of each gap
    // and the phrase's own characters apart.
    expr = "NEAR(";
    for (size_t i = 0; i < conditions.size(); ++i) expr += (i ? " " : "") + conditions[i];
    expr += ", " + std::to_string(gaps * kGapTokens + cs.size()) + ")";
  } else {
    for (size_t i = 0; i < conditions.size(); ++i) expr += (i ? " AND " : "") + conditions[i];
  }
  if (!expr.empty() && !scope.empty()) expr = std::string(scope) + " : (" + expr + ")";
  q.candidates = std::move(expr);
  return q;
}

}  // namespace store
