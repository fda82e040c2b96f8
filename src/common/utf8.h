// UTF-8 helpers shared by the readers and the store. All of them tolerate
// invalid input: a byte that starts no valid sequence decodes as U+FFFD
// and advances by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

inline constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t cp;     // kReplacement for an invalid byte
  size_t len;      // bytes consumed, at least 1
  bool valid;      // false when cp stands for an invalid byte
};

// Decodes the code point at s[i]; i must be < s.size().
Decoded decodeAt(std::string_view s, size_t i);

bool validUtf8(std::string_view s);

void appendUtf8(std::string& out, char32_t cp);

// Unicode white space as the tokenisers of this program count it.
bool isSpace(char32_t cp);

// Splits at every run of white space and joins the non-empty pieces with
// single blanks: no line breaks, no leading or trailing blank.
std::string collapseSpace(std::string_view s);

// s without Unicode white space at both ends.
std::string_view trimSpace(std::string_view s);

// Number of code points; every invalid byte counts as one.
size_t countChars(std::string_view s);

// The first n code points of s; invalid bytes come out as U+FFFD.
std::string firstChars(std::string_view s, size_t n);

// Simple lower-casing for the scripts that have case: ASCII, Latin-1 and
// Latin Extended-A, Greek, Cyrillic and fullwidth Latin.
char32_t lowerChar(char32_t c);

// s with lowerChar applied to every character; invalid bytes kept as they are.
std::string lowerText(std::string_view s);

// Lower-cases ASCII letters only.
std::string asciiLower(std::string_view s);

}  // namespace common
