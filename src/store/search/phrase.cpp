#include "store/search/phrase.h"

#include <re2/re2.h>

#include <algorithm>
#include <vector>

#include "common/utf8.h"
#include "store/bigram.h"
#include "store/search/query_sql.h"

namespace store {
namespace {

// common::isSpace as a character class.
constexpr const char* kSpaceRun =
    "[\\t\\n\\x{0B}\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
    "\\x{202F}\\x{205F}\\x{3000}]+";
// Trigrams allowed between two parts of a phrase: a line break with up to
// about twenty blanks of indentation around it.
constexpr size_t kGapTokens = 24;
// Past these, the conditions below stop growing with the query: a word
// with more places to break is narrowed by its halves, a phrase with more
// words by its longest ones, and the white space that differs is not told
// apart at more places (each a handful of index lookups).
constexpr size_t kMaxBreaks = 16;
constexpr size_t kMaxWords = 8;
constexpr size_t kMaxPlaces = 16;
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

std::string quoted(std::string_view text) { return ftsPhrase(text, SearchScope::All); }

std::string anyOf(const std::vector<std::string>& terms) {
  if (terms.size() == 1) return terms[0];
  std::string out = "(";
  for (size_t i = 0; i < terms.size(); ++i) out += (i ? " OR " : "") + terms[i];
  return out + ")";
}

void addOnce(std::vector<std::string>& terms, std::string term) {
  if (std::find(terms.begin(), terms.end(), term) == terms.end()) terms.push_back(std::move(term));
}

// The condition one white-space-free word of the phrase puts on a text:
// alternatives through the trigram index and through the side index, both
// empty when the indexes cannot narrow it. Where the word may wrap (between
// two CJK characters), it is assumed to wrap at most once: then one of the
// two sides of the break, or both close together, is in the text.
struct WordCondition {
  std::string trigrams;
  std::string bigrams;
};

WordCondition wordCondition(const std::vector<Char>& cs, bool bigrams) {
  constexpr size_t kMin = 3;  // the trigram index finds nothing shorter
  size_t breaks = 0;
  for (size_t p = 1; p < cs.size(); ++p) {
    breaks += wrapsAnywhere(cs[p - 1].cp) && wrapsAnywhere(cs[p].cp) ? 1 : 0;
  }
  if (breaks > kMaxBreaks) {
    // One expression per place would grow with the square of the word. A
    // word broken once keeps one of its halves whole, wherever the break.
    const size_t half = cs.size() / 2;
    return {"(" + quoted(joined(cs, 0, half)) + " OR " + quoted(joined(cs, half, cs.size())) + ")",
            {}};
  }
  const std::string whole = joined(cs, 0, cs.size());
  std::vector<std::string> any, anyShort;
  bool wraps = false;
  for (size_t p = 1; p < cs.size(); ++p) {
    if (!wrapsAnywhere(cs[p - 1].cp) || !wrapsAnywhere(cs[p].cp)) continue;
    wraps = true;
    const size_t left = p, right = cs.size() - p;
    if (left >= kMin && right >= kMin) {
      addOnce(any, "NEAR(" + quoted(joined(cs, 0, p)) + " " + quoted(joined(cs, p, cs.size())) +
                       ", " + std::to_string(kGapTokens) + ")");
    } else if (left >= kMin || right >= kMin) {
      addOnce(any, quoted(left >= kMin ? joined(cs, 0, p) : joined(cs, p, cs.size())));
    } else {
      // Both sides are short: runs of their own in the side index, whose
      // tokens never cross a line break. The side before the break ends its
      // run, where a single character is stored alone; the one after starts
      // one, a single character as the first of a pair or alone.
      const std::string l = joined(cs, 0, p), r = joined(cs, p, cs.size());
      if (!bigrams || !isBigramTerm(l) || !isBigramTerm(r)) return {};
      std::string both = "(";
      both += quoted(l);
      both += " AND ";
      both += quoted(r);
      if (right == 1) both += '*';
      addOnce(anyShort, both + ")");
    }
  }
  if (!wraps) {
    if (cs.size() >= kMin) return {quoted(whole), {}};
    if (!bigrams || !isBigramTerm(whole)) return {};
    return {{}, quoted(whole) + (cs.size() == 1 ? "*" : "")};
  }
  if (!anyShort.empty()) {
    // The short sides alone miss the word where it is not wrapped.
    if (cs.size() >= kMin) {
      addOnce(any, quoted(whole));
    } else {
      addOnce(anyShort, quoted(whole));  // two characters: one pair
    }
  }
  // In parentheses even alone: a word that may wrap is no phrase for NEAR.
  return {any.empty() ? std::string() : any.size() == 1 ? "(" + any[0] + ")" : anyOf(any),
          anyShort.empty() ? std::string() : anyOf(anyShort)};
}

// A text holding the phrase otherwise than as typed has white space that
// the query does not have beside the query's own characters. At the first
// place where it differs, the two characters before are as typed: a
// trigram of those and the first one or two characters of the difference.
// At the last place, likewise the two characters after it. Each word is
// taken to wrap at most once, as wordCondition does. The result is any of
// those trigrams, over the places where the text may differ (gaps, and
// points where a CJK word may wrap); empty when some place has too few
// characters around it, or a gap is typed as other than one blank (the
// plain phrase then does not stand for the text without the difference).
std::string otherSpace(const std::vector<Char>& cs) {
  static const std::vector<std::string> spaces = [] {
    std::vector<std::string> out;
    for (char32_t c = 0; c <= 0x3000; ++c) {
      if (!common::isSpace(c)) continue;
      common::appendUtf8(out.emplace_back(), c);
    }
    return out;
  }();
  // The line break with its blanks (kWrap) as its first and its last
  // characters show it; a blank alone is too common beside a word.
  static const std::vector<std::string> wrapStarts = [] {
    std::vector<std::string> out{"\r", "\n"};
    for (const char* b : {" ", "\t", "\u3000"}) {
      for (const char* c : {" ", "\t", "\u3000", "\r", "\n"}) out.push_back(std::string(b) + c);
    }
    return out;
  }();
  static const std::vector<std::string> wrapEnds = [] {
    std::vector<std::string> out{"\n"};
    for (const char* c : {" ", "\t", "\u3000", "\n"}) {
      for (const char* b : {" ", "\t", "\u3000"}) out.push_back(std::string(c) + b);
    }
    return out;
  }();
  const size_t n = cs.size();
  struct Place {
    size_t k;  // a gap: the blank at k; a wrap: just before k
    bool gap;
    bool before() const { return k >= 2; }
    bool after(size_t n) const { return k + (gap ? 2 : 1) < n; }
  };
  std::vector<Place> places;
  bool gaps = false;
  for (size_t k = 1; k < n; ++k) {
    if (common::isSpace(cs[k].cp)) {
      if (cs[k].bytes != " " || common::isSpace(cs[k + 1].cp)) return {};
      places.push_back({k, true});
      gaps = true;
    } else if (!common::isSpace(cs[k - 1].cp) && wrapsAnywhere(cs[k - 1].cp) &&
               wrapsAnywhere(cs[k].cp)) {
      places.push_back({k, false});
    }
  }
  if (places.empty() || places.size() > kMaxPlaces) return {};
  // Where every place has two characters before it, the first difference
  // is always told by them. Otherwise the last one, by those after it,
  // unless the text may differ both at the very first place and at a last
  // one with nothing after it; within one word that cannot be.
  const bool beforeOnly = places.front().before();
  if (!beforeOnly && gaps && !places.back().after(n)) return {};
  std::vector<std::string> terms;
  auto chars = [&](size_t from, size_t to) { return joined(cs, from, to); };
  for (const auto& p : places) {
    // In one word only one place differs: the first is told by what follows.
    const bool before = p.before(), after = !beforeOnly && p.after(n) && (gaps || p.k == 1);
    if (!before && !after) return {};
    if (before && p.gap) {
      for (const auto& s : spaces) {
        if (s != " ") addOnce(terms, quoted(chars(p.k - 2, p.k) + s));
        addOnce(terms, quoted(chars(p.k - 1, p.k) + " " + s));
      }
    } else if (before) {
      for (const auto& s : wrapStarts) {
        addOnce(terms, quoted(chars(p.k - (s.size() == 1 ? 2 : 1), p.k) + s));
      }
    }
    if (after && p.gap) {
      for (const auto& s : spaces) {
        if (s != " ") addOnce(terms, quoted(s + chars(p.k + 1, p.k + 3)));
        addOnce(terms, quoted(s + " " + chars(p.k + 1, p.k + 2)));
      }
    } else if (after) {
      for (const auto& s : wrapEnds) {
        addOnce(terms, quoted(s + chars(p.k, p.k + (s.size() == 1 ? 2 : 1))));
      }
    }
  }
  return anyOf(terms);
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

PhraseQuery buildPhraseQuery(std::string_view phrase, SearchScope scope, bool bigrams) {
  PhraseQuery q;
  q.pattern = "(?i)";
  const auto cs = charsOf(common::trimSpace(phrase));
  std::vector<Char> word;
  std::vector<std::string> conditions;
  bool onlyPhrases = true;  // no word may wrap
  const std::string_view column = scopeColumn(scope);
  auto inScope = [&](std::string expr) {
    return column.empty() || expr.empty() ? expr : std::string(column) + " : (" + expr + ")";
  };
  auto endWord = [&] {
    if (word.empty()) return;
    // A word the indexes cannot narrow leaves the others to do it.
    WordCondition c = wordCondition(word, bigrams);
    if (!c.bigrams.empty()) {
      onlyPhrases = false;
      q.either.push_back({inScope(std::move(c.trigrams)), inScope(std::move(c.bigrams))});
    } else if (!c.trigrams.empty()) {
      onlyPhrases = onlyPhrases && c.trigrams[0] == '"';
      conditions.push_back(std::move(c.trigrams));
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
  // Any of the words narrows soundly on its own; the longest are the
  // rarest, and more of them only cost lookups.
  if (conditions.size() > kMaxWords) {
    std::vector<size_t> order(conditions.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return conditions[a].size() > conditions[b].size();
    });
    order.resize(kMaxWords);
    std::sort(order.begin(), order.end());
    std::vector<std::string> kept;
    for (size_t i : order) kept.push_back(std::move(conditions[i]));
    conditions = std::move(kept);
  }
  if (q.either.size() > kMaxWords) q.either.resize(kMaxWords);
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
  // Alone, the white space that differs could be any file's line ends: it
  // only narrows what the words found.
  if (!expr.empty() || !q.either.empty()) q.otherSpace = inScope(otherSpace(cs));
  q.candidates = inScope(std::move(expr));
  return q;
}

}  // namespace store
