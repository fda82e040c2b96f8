/*
 * Picks the short terms out of a query in one scan, without parsing it or reporting errors, so a
 * malformed query still gives a list. ftsSpecial and ftsBlank decide where a bare word ends, and
 * the lexer of the mixed query uses the same two, so both split words alike.
 */
#include "store/search/fts_terms.h"

#include "common/utf8.h"

namespace store {
namespace {

constexpr size_t kTrigram = 3;

}  // namespace

bool ftsSpecial(char c) {
  switch (c) {
    case '"': case '(': case ')': case ':': case '^': case '+': case '*': case ',':
    case '{': case '}': case '-':
      return true;
    default:
      return false;
  }
}

bool ftsBlank(std::string_view q, size_t i) { return common::isSpace(common::decodeAt(q, i).cp); }

std::vector<std::string> shortFtsTerms(std::string_view q) {
  std::vector<std::string> out;
  auto nextNonBlank = [&](size_t i) {
    while (i < q.size() && ftsBlank(q, i)) i += common::decodeAt(q, i).len;
    return i;
  };
  auto check = [&](std::string term) {
    if (!term.empty() && common::countChars(term) < kTrigram) out.push_back(std::move(term));
  };
  size_t i = 0;
  while ((i = nextNonBlank(i)) < q.size()) {
    if (q[i] == '"') {
      std::string phrase;
      for (++i; i < q.size(); ++i) {
        if (q[i] == '"') {
          if (i + 1 < q.size() && q[i + 1] == '"') {
            phrase += '"';
            ++i;
            continue;
          }
          break;
        }
        phrase += q[i];
      }
      ++i;  // past the closing quote (an unclosed one is the engine's error)
      check(std::string(common::trimSpace(phrase)));
      continue;
    }
    if (q[i] == ',') {
      // NEAR's distance follows: a number, not a term.
      i = nextNonBlank(i + 1);
      while (i < q.size() && q[i] >= '0' && q[i] <= '9') ++i;
      continue;
    }
    if (ftsSpecial(q[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < q.size() && !ftsSpecial(q[i]) && !ftsBlank(q, i)) i += common::decodeAt(q, i).len;
    const std::string_view word = q.substr(start, i - start);
    // Only bare operators are skipped; a quoted "OR" went through the branch above and is checked
    // as a term of two characters.
    if (word == "AND" || word == "OR" || word == "NOT" || word == "NEAR") continue;
    // Blanks may stand before the colon: in name : 李白 the word name is skipped and 李白 is listed.
    const size_t after = nextNonBlank(i);
    if (after < q.size() && q[after] == ':') continue;  // a column name
    check(std::string(word));
  }
  return out;
}

}  // namespace store
