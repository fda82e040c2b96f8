/*
 * Walks UTF-8 text one code point at a time to validate, trim, count, cut and lower-case it. The
 * walks rest on decodeAt, which reports a length of at least 1 even for malformed input, so a loop
 * that adds the length always advances. A malformed byte therefore counts as one character;
 * collapseSpace and lowerText copy it unchanged, while firstChars writes kReplacement for it.
 */
#include "common/utf8.h"

namespace common {

// Needs i < s.size(). The lead byte gives the length and top bits, and each continuation byte adds
// six: E5 90 88 goes 0x5, 0x150, 0x5408. Any failure consumes one byte, so decoding resumes at the
// very next one.
Decoded decodeAt(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  size_t need;
  char32_t cp;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {kReplacement, 1, false};
  }
  if (i + need >= s.size()) return {kReplacement, 1, false};
  for (size_t k = 1; k <= need; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {kReplacement, 1, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects what the lead byte alone can't: overlong forms (E0 80 80 gives 0, below 0x800),
  // surrogates, and F4 sequences past 0x10FFFF.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kReplacement, 1, false};
  return {cp, need + 1, true};
}

bool validUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    Decoded d = decodeAt(s, i);
    if (!d.valid) return false;
    i += d.len;
  }
  return true;
}

void appendUtf8(std::string& out, char32_t cp) {
  // Surrogates and values past 0x10FFFF have no UTF-8 form.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isSpace(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string collapseSpace(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool pendingBlank = false;
  for (size_t i = 0; i < s.size();) {
    Decoded d = decodeAt(s, i);
    if (d.valid && isSpace(d.cp)) {
      // Blanks are held back until a character follows, so leading and trailing ones never reach
      // out.
      pendingBlank = !out.empty();
    } else {
      if (pendingBlank) out += ' ';
      pendingBlank = false;
      out.append(s.substr(i, d.len));
    }
    i += d.len;
  }
  return out;
}

// The result is a view into the caller's bytes, which must outlive it.
std::string_view trimSpace(std::string_view s) {
  // Looks at the ends only: a whole document can be trimmed this way.
  auto spaceAt = [&](size_t i, size_t& len) {
    const Decoded d = decodeAt(s, i);
    len = d.len;
    return d.valid && isSpace(d.cp);
  };
  size_t len;
  while (!s.empty() && spaceAt(0, len)) s.remove_prefix(len);
  while (!s.empty()) {
    // Start of the last code point: back over at most 3 continuation bytes.
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    // A blank followed by a stray continuation byte decodes shorter than the tail: in 20 80 the
    // length is 1, not 2. Removing it would cut the wrong byte, so trimming stops.
    if (!spaceAt(start, len) || start + len != s.size()) break;
    s.remove_suffix(len);
  }
  return s;
}

size_t countChars(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += decodeAt(s, i).len) ++n;
  return n;
}

// n counts code points as countChars does, not bytes.
std::string firstChars(std::string_view s, size_t n) {
  std::string out;
  size_t i = 0;
  for (size_t k = 0; k < n && i < s.size(); ++k) {
    Decoded d = decodeAt(s, i);
    if (d.valid) {
      out.append(s.substr(i, d.len));
    } else {
      appendUtf8(out, kReplacement);
    }
    i += d.len;
  }
  return out;
}

// Each mapping keeps the UTF-8 length, so lowerText returns as many bytes as it was given and
// offsets into either text agree.
char32_t lowerChar(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x178) return 0xFF;
  // These letters don't pair with their neighbour: 0x130 would otherwise become 0x131, the dotless
  // i.
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
      c != 0x17F) {
    // Pairs upper/lower, even/odd, except the two runs where odd is upper.
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    // 0x100 is even and becomes 0x101; 0x139, in an odd-upper run, becomes 0x13A.
    return (oddUpper ? (c % 2 == 1) : (c % 2 == 0)) ? c + 1 : c;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 32;                 // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;               // fullwidth Latin
  return c;
}

std::string lowerText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
      ++i;
      continue;
    }
    // Three-byte characters below U+FF00 (Han among them) have no case here.
    if (b >= 0xE1 && b <= 0xEE && i + 2 < s.size() &&
        (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) & 0xC0) == 0x80 && !(b == 0xED && static_cast<unsigned char>(s[i + 1]) >= 0xA0)) {
      out.append(s.data() + i, 3);
      i += 3;
      continue;
    }
    // Left for here are two- and four-byte characters, leads E0 and EF (full-width Latin is under
    // EF), and malformed bytes.
    Decoded d = decodeAt(s, i);
    char32_t l = d.valid ? lowerChar(d.cp) : d.cp;
    if (!d.valid || l == d.cp) {
      out.append(s.substr(i, d.len));
    } else {
      appendUtf8(out, l);
    }
    i += d.len;
  }
  return out;
}

// Bytes from 0x80 up are untouched, so UTF-8 sequences stay whole.
std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace common
