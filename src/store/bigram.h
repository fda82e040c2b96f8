// The side index of short Chinese, Japanese and Korean terms: a tokenizer
// that cuts every run of Han, kana and hangul characters into overlapping
// pairs, so that a two-character word is one token and found through an
// index instead of a scan of every stored text.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace store {

// The tokenizer's name, as the side table names it.
inline constexpr const char* kBigramTokenizer = "bigram";

// Han (with the extensions beyond the basic plane), kana and hangul.
bool isBigramChar(char32_t c);

// A term of one or two characters, all of them isBigramChar: the terms the
// side index answers.
bool isBigramTerm(std::string_view term);

struct BigramToken {
  std::string text;
  int start = 0;  // byte offsets in the tokenized text
  int end = 0;
};

// The tokens of text. Of a stored text: every pair of neighbours in a run,
// and the last character of each run alone, so that a single character is
// the first of some token and found by a prefix query. Of a query: the
// pairs only, or the one character of a one-character run.
std::vector<BigramToken> bigramTokens(std::string_view text, bool query);

// The same tokens given one by one as byte ranges of text, without a copy:
// the tokenizer runs over every stored text. emit(start, end) returns false
// to stop; forEachBigram then returns false too.
template <class Emit>
bool forEachBigram(std::string_view text, bool query, Emit&& emit);

// Whether the character at text[i] is isBigramChar; len gets its length.
bool decodeBigramChar(std::string_view text, size_t i, size_t& len);

template <class Emit>
bool forEachBigram(std::string_view text, bool query, Emit&& emit) {
  // Start and end of the previous character of the current run.
  size_t prevStart = 0, prevEnd = 0, runLength = 0;
  auto endRun = [&] {
    const bool alone = runLength == 1 || (runLength > 1 && !query);
    runLength = 0;
    return !alone || emit(prevStart, prevEnd);
  };
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    if (decodeBigramChar(text, i, len)) {
      if (runLength > 0 && !emit(prevStart, i + len)) return false;
      prevStart = i;
      prevEnd = i + len;
      ++runLength;
    } else if (runLength > 0 && !endRun()) {
      return false;
    }
    i += len;
  }
  return runLength == 0 || endRun();
}

// Registers the tokenizer on one connection through the fts5_api.
common::Status registerBigramTokenizer(sqlite3* db);

}  // namespace store
