// File names found by their pinyin: a user who remembers 合同 in a name
// types ht, hetong or he tong. A name's key lists its units in order: the
// readings of each Han character, each word of Latin letters, and breaks
// where anything else stands; queries are matched against the key.
#pragma once

#include <string>
#include <string_view>

namespace common {

// The key of a file name (without its extension, or with it: letters after
// a dot are a word of their own). Units are separated by blanks, readings
// of one character by '|', and a break is "/". Empty when the name has no
// Han character with a known reading: such a name is found by its letters.
std::string pinyinKey(std::string_view name);

// The letters a query spells, in lower case: only ASCII letters, with single
// blanks between syllables, at least two letters and at most 64. Empty when
// the query is anything else.
std::string pinyinLetters(std::string_view query);

// Where letters (from pinyinLetters) match the key: 0 nowhere, 1 from a
// unit inside the name, 2 from its first unit. A match runs over units in
// a row from a Han character or the start of a word, spelled either by
// their initials (z, c, s or zh, ch, sh) or by their whole readings, the
// last one by any beginning of its reading.
int pinyinMatch(std::string_view key, std::string_view letters);

// The key's spellings, separated by blanks: each run of units between
// breaks by initials and by syllables, for every choice of readings up to
// a few. Every match of pinyinMatch is a substring of one of them, so an
// index of their trigrams narrows a search to the names worth matching.
std::string pinyinSpellings(std::string_view key);

}  // namespace common
