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

// Registers the tokenizer on one connection through the fts5_api.
common::Status registerBigramTokenizer(sqlite3* db);

}  // namespace store
