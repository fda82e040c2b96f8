#include "store/search/regex.h"

#include <re2/filtered_re2.h>

#include <algorithm>

#include "common/fold.h"
#include "common/utf8.h"
#include "store/bigram.h"
#include "store/search/query_sql.h"

namespace store {

namespace {

// More atoms than this make a query slower than the scan it saves.
constexpr size_t kMaxAtoms = 16;

// An atom the trigram index can look up with the same answer as the
// prefilter's reasoning: three or more characters, each ASCII (whose case
// folding the index shares) or without case (CJK). Other letters fold
// differently in the two, and a line break may join name and content in
// the empty scope.
bool usableAtom(const std::string& atom) {
  if (common::countChars(atom) < 3) return false;
  for (size_t i = 0; i < atom.size();) {
    const auto d = common::decodeAt(atom, i);
    if (!d.valid || d.cp == '\n' || d.cp == '\r') return false;
    if (d.cp >= 0x80 && !isBigramChar(d.cp)) return false;
    i += d.len;
  }
  return true;
}

// Longer atoms are looked up by their two ends: a phrase of the index
// costs a lookup per trigram, and a long one narrows no better.
constexpr size_t kAtomEnds = 24;

// Whether the pattern is a string to be found as it stands, with no
// operator. RE2's prefilter takes such a string a character at a time and
// costs the square of its length; its atoms are plain to see instead.
bool plainLiteral(std::string_view q) {
  return q.find_first_of("\\.^$|()[]{}*+?") == std::string_view::npos;
}

// The runs of a plain literal the index can look up, longest first, at
// most kMaxAtoms: every match holds each of them.
std::vector<std::string> literalAtoms(std::string_view q) {
  std::vector<std::string> runs(1);
  for (size_t i = 0; i < q.size();) {
    const auto d = common::decodeAt(q, i);
    const bool usable = d.valid && d.cp != '\n' && d.cp != '\r' && (d.cp < 0x80 || isBigramChar(d.cp));
    if (usable) {
      runs.back().append(q.substr(i, d.len));
    } else if (!runs.back().empty()) {
      runs.emplace_back();
    }
    i += d.len;
  }
  std::erase_if(runs, [](const std::string& r) { return common::countChars(r) < 3; });
  std::stable_sort(runs.begin(), runs.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  if (runs.size() > kMaxAtoms) runs.resize(kMaxAtoms);
  return runs;
}

// An atom as a condition of the index: the phrase, or for a long one both
// of its ends.
std::string atomCondition(const std::string& atom, SearchScope scope, bool folded) {
  // CJK literals fold one character to one (traditional to simplified).
  const std::string text = folded ? common::foldText(atom) : atom;
  if (common::countChars(text) <= 2 * kAtomEnds) return ftsPhrase(text, scope);
  size_t head = 0, tail = text.size();
  for (size_t n = 0; n < kAtomEnds; ++n) head += common::decodeAt(text, head).len;
  for (size_t n = 0; n < kAtomEnds; ++n) {
    do --tail; while ((static_cast<unsigned char>(text[tail]) & 0xC0) == 0x80);
  }
  std::string out = "(";
  out += ftsPhrase(std::string_view(text).substr(0, head), scope);
  out += " AND ";
  out += ftsPhrase(std::string_view(text).substr(tail), scope);
  out += ')';
  return out;
}

}  // namespace

std::unique_ptr<RE2> CompileRegex(const std::string& query, std::string* error) {
  RE2::Options ro;
  ro.set_log_errors(false);
  auto re = std::make_unique<RE2>(query, ro);
  if (re->ok()) return re;
  if (error) *error = re->error();
  return nullptr;
}

// Narrowing through the trigram index: RE2's prefilter gives the literal
// strings some of which any match must contain.
std::string RegexPrefilter(const std::string& query, SearchScope scope, bool folded) {
  if (plainLiteral(query)) {
    std::string expr;
    for (const auto& atom : literalAtoms(query)) {
      if (!expr.empty()) expr += " AND ";
      expr += atomCondition(atom, scope, folded);
    }
    return expr;
  }
  re2::FilteredRE2 filter(3);
  RE2::Options ro;
  ro.set_log_errors(false);
  int id = 0;
  if (filter.Add(query, ro, &id) != RE2::NoError) return {};
  std::vector<std::string> atoms;
  filter.Compile(&atoms);
  if (atoms.empty() || atoms.size() > kMaxAtoms) return {};

  // The prefilter's formula is monotone in the atoms present. Atoms the
  // index cannot look up count as present everywhere, which only widens.
  std::vector<int> assumed, usable;
  for (size_t i = 0; i < atoms.size(); ++i) {
    (usableAtom(atoms[i]) ? usable : assumed).push_back(static_cast<int>(i));
  }
  auto passes = [&](const std::vector<int>& present) {
    std::vector<int> sorted = present;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> out;
    filter.AllPotentials(sorted, &out);
    return !out.empty();
  };
  if (usable.empty() || passes(assumed)) return {};  // no atom needed: scan

  // An atom without which the formula fails is in every match; with none
  // such, every match has at least one of the usable atoms.
  std::vector<int> required;
  for (int a : usable) {
    std::vector<int> present = assumed;
    for (int b : usable) {
      if (b != a) present.push_back(b);
    }
    if (!passes(present)) required.push_back(a);
  }
  const std::vector<int>& chosen = required.empty() ? usable : required;
  std::string expr;
  for (int a : chosen) {
    if (!expr.empty()) expr += required.empty() ? " OR " : " AND ";
    expr += atomCondition(atoms[static_cast<size_t>(a)], scope, folded);
  }
  return expr;
}

}  // namespace store
