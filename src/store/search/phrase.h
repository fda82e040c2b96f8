// Exact phrases as files have them. Hard-wrapped text (man pages, mails,
// plain-text books, Chinese text files with fixed line lengths) breaks a
// phrase across lines: where the query has white space the text may have
// any run of it, a line break included, and between two CJK characters a
// line break with the blanks around it may fall.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"

namespace store {

struct PhraseQuery {
  // Case-insensitive RE2 pattern that finds the phrase in a text.
  std::string pattern;
  // What every text holding the phrase otherwise than as typed satisfies,
  // as far as the indexes can tell; nothing at all when both candidates
  // and either are empty.
  //
  // An FTS5 expression over the trigram table: the words close together,
  // each word that may wrap between CJK characters wrapped at most once,
  // and white space between words of at most about twenty characters
  // around a line break.
  std::string candidates;
  // Narrower, to be ANDed with the others: somewhere white space other than
  // the query's own beside its characters. Many trigrams, a lookup each;
  // empty when it cannot be told or the others tell nothing.
  std::string otherSpace;
  // Words whose wrapped sides are too short for the trigram index, each
  // an FTS5 expression over the trigram table (may be empty) or one over
  // the side index of short CJK terms: a text satisfies each entry through
  // one of its two.
  struct Either {
    std::string trigrams;
    std::string bigrams;
  };
  std::vector<Either> either;
  // Whether the pattern finds more than the phrase as typed does.
  bool widens = false;
};

// With bigrams, the side index of short CJK terms covers every row and
// words wrapped into short pieces are looked up in it.
PhraseQuery buildPhraseQuery(std::string_view phrase, SearchScope scope,
                             bool bigrams = false);

// The characters between which hard-wrapped East Asian text may break a line.
bool wrapsAnywhere(char32_t c);

}  // namespace store
