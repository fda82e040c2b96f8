#include "store/search/plan.h"

#include <algorithm>
#include <unordered_set>

#include "common/fold.h"
#include "common/utf8.h"
#include "store/bigram.h"
#include "store/rows.h"
#include "store/search/fts_mixed.h"
#include "store/search/fts_terms.h"
#include "store/search/query_sql.h"
#include "store/synonyms.h"

namespace store {

using common::Result;

namespace {

// Terms shorter than this cannot be found through the trigram index.
constexpr size_t kTrigram = 3;
// An exact phrase longer than this is looked up by its two ends: a phrase
// of the index costs a lookup per trigram, and a long one narrows no
// better; the rows found are checked for the whole phrase.
constexpr size_t kPhraseEnds = 32;
constexpr size_t kLongPhrase = 256;
// Words of the normal mode looked up in the indexes, at most.
constexpr size_t kMaxIndexedTerms = 32;

// The first and the last kPhraseEnds characters of a long phrase.
std::string phraseEnds(std::string_view phrase, SearchScope scope) {
  size_t head = 0, tail = phrase.size();
  for (size_t n = 0; n < kPhraseEnds; ++n) head += common::decodeAt(phrase, head).len;
  for (size_t n = 0; n < kPhraseEnds; ++n) {
    do --tail; while ((static_cast<unsigned char>(phrase[tail]) & 0xC0) == 0x80);
  }
  std::string out = ftsPhrase(phrase.substr(0, head), scope);
  out += " AND ";
  out += ftsPhrase(phrase.substr(tail), scope);
  return out;
}

// A short CJK term as a query of the side index. A single character is the
// first of a stored pair, or the last of its run stored alone: a prefix.
std::string bigramPhrase(const std::string& term, SearchScope scope) {
  std::string p = ftsPhrase(term, scope);
  if (common::countChars(term) == 1) p += '*';
  return p;
}

std::unexpected<common::Error> shortTermsError(const std::vector<std::string>& terms) {
  std::string list;
  for (const auto& t : terms) list += (list.empty() ? "" : ", ") + t;
  return std::unexpected(common::Error{
      "terms shorter than three characters cannot be searched in this mode: " + list +
          "; use the normal mode",
      common::ErrorCode::ShortTerms});
}

// Whether a line break may fall inside the word: two neighbours both of the
// scripts that hard-wrapped text breaks anywhere.
bool mayWrap(std::string_view word) {
  char32_t prev = 0;
  for (size_t i = 0; i < word.size();) {
    const auto d = common::decodeAt(word, i);
    if (prev && wrapsAnywhere(prev) && wrapsAnywhere(d.cp)) return true;
    prev = d.cp;
    i += d.len;
  }
  return false;
}

}  // namespace

Result<QueryPlan> planQuery(detail::Conn& c, const std::string& asTyped, const SearchOpts& opts) {
  QueryPlan plan;
  auto folded = detail::indexFolded(c);
  if (!folded) return std::unexpected(folded.error());
  plan.folded = *folded;
  // The query as the index holds texts.
  const std::string query = plan.folded ? common::foldText(asTyped) : asTyped;
  std::optional<bool> bigramsReady;
  auto sideIndexReady = [&]() -> common::Status {
    if (bigramsReady) return {};
    auto ready = detail::bigramsComplete(c);
    if (!ready) return std::unexpected(ready.error());
    bigramsReady = *ready;
    return {};
  };
  // Terms of three or more characters go to the full-text index; shorter
  // CJK ones to the side index once it covers every row; other short ones
  // are found as substrings of the rows.
  std::vector<std::string> terms;
  if (opts.Mode == SearchMode::Fts) {
    std::string match(common::trimSpace(query));
    // The engine takes short terms silently and matches nothing with them:
    // short CJK ones go to the side index, the others are refused.
    if (const auto shortOnes = shortFtsTerms(match); !shortOnes.empty()) {
      auto mixed = mixedFtsQuery(match);
      if (!mixed) return std::unexpected(mixed.error());
      if (auto s = sideIndexReady(); !s) return std::unexpected(s.error());
      if (!*bigramsReady) return shortTermsError(shortOnes);  // being filled after an upgrade
      plan.mixed = std::move(*mixed);
    } else {
      plan.match = std::move(match);
    }
  } else if (opts.Mode == SearchMode::Exact) {
    if (auto q = common::trimSpace(query); !q.empty()) terms.emplace_back(q);
  } else {
    // A word given twice asks nothing more of a file, and costs a lookup.
    std::unordered_set<std::string> seen;
    for (auto& t : splitFields(query)) {
      if (seen.insert(t).second) terms.push_back(std::move(t));
    }
  }
  // Only the longest words (the rarest) of a long query are looked up in
  // the indexes, the others found as substrings of the rows those give:
  // a lookup per word would grow with the query.
  std::vector<bool> indexed(terms.size(), true);
  if (terms.size() > kMaxIndexedTerms) {
    std::vector<size_t> order(terms.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return common::countChars(terms[a]) > common::countChars(terms[b]);
    });
    for (size_t k = kMaxIndexedTerms; k < order.size(); ++k) indexed[order[k]] = false;
  }
  for (size_t i = 0; i < terms.size(); ++i) {
    auto& t = terms[i];
    TypedTerm typed;
    if (!indexed[i]) {
      typed.substring = t;
      plan.shortTerms.push_back(t);
      plan.fixed.push_back(std::move(typed));
      continue;
    }
    const bool trigram = common::countChars(t) >= kTrigram;
    if (!trigram && isBigramTerm(t)) {
      if (auto s = sideIndexReady(); !s) return std::unexpected(s.error());
    }
    if (trigram) {
      plan.checkTyped = opts.Mode == SearchMode::Exact && common::countChars(t) > kLongPhrase;
      typed.trigrams = plan.checkTyped ? phraseEnds(t, opts.Scope) : ftsPhrase(t, opts.Scope);
      if (!plan.match.empty()) plan.match += ' ';
      plan.match += typed.trigrams;
    } else if (isBigramTerm(t) && *bigramsReady) {
      typed.bigrams = bigramPhrase(t, opts.Scope);
      if (!plan.bigramMatch.empty()) plan.bigramMatch += ' ';
      plan.bigramMatch += typed.bigrams;
    } else {
      typed.substring = t;
      plan.shortTerms.push_back(t);
    }
    // A CJK word of the normal mode may be wrapped in a text, as an exact
    // phrase may.
    if (opts.Mode == SearchMode::Normal && mayWrap(t)) {
      if (auto s = sideIndexReady(); !s) return std::unexpected(s.error());
      plan.wrappable.push_back(buildPhraseQuery(t, opts.Scope, *bigramsReady));
    } else {
      plan.fixed.push_back(std::move(typed));
    }
  }
  if (plan.empty()) return plan;

  // The snippet marks the first of them found: a few suffice.
  for (auto& t : splitFields(query)) {
    if (plan.snippetTerms.size() == kMaxIndexedTerms) break;
    if (std::find(plan.snippetTerms.begin(), plan.snippetTerms.end(), t) == plan.snippetTerms.end()) {
      plan.snippetTerms.push_back(std::move(t));
    }
  }
  // An exact phrase is also looked for as hard-wrapped text has it.
  if (opts.Mode == SearchMode::Exact) {
    // Only CJK words can wrap into pieces that need the side index.
    bool cjk = false;
    for (size_t i = 0, len = 1; i < query.size() && !cjk; i += len) {
      cjk = decodeBigramChar(query, i, len);
    }
    if (cjk) {
      if (auto s = sideIndexReady(); !s) return std::unexpected(s.error());
    }
    plan.phrase = buildPhraseQuery(query, opts.Scope, bigramsReady.value_or(false));
  }
  return plan;
}

}  // namespace store
