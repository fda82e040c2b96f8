// Exact phrases as files have them. Hard-wrapped text (man pages, mails,
// plain-text books, Chinese text files with fixed line lengths) breaks a
// phrase across lines: where the query has white space the text may have
// any run of it, a line break included, and between two CJK characters a
// line break with the blanks around it may fall.
#pragma once

#include <string>
#include <string_view>

namespace store {

struct PhraseQuery {
  // Case-insensitive RE2 pattern that finds the phrase in a text.
  std::string pattern;
  // An FTS5 expression that every text holding the phrase satisfies, as
  // far as the trigram index can tell (empty when it cannot tell at all):
  // the words close together, each word that may wrap between CJK
  // characters wrapped at most once, and white space between words of at
  // most about twenty characters around a line break.
  std::string candidates;
  // Whether the pattern finds more than the phrase as typed does.
  bool widens = false;
};

PhraseQuery buildPhraseQuery(std::string_view phrase, std::string_view scope);

// The characters between which hard-wrapped East Asian text may break a line.
bool wrapsAnywhere(char32_t c);

}  // namespace store
