#include "common/fold.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <iterator>

#include "common/utf8.h"

namespace common {
namespace {

// NFKC, or null when ICU cannot give it (then nothing is normalized).
const icu::Normalizer2* nfkc() {
  static const icu::Normalizer2* n = [] {
    UErrorCode e = U_ZERO_ERROR;
    const icu::Normalizer2* p = icu::Normalizer2::getNFKCInstance(e);
    return U_SUCCESS(e) ? p : nullptr;
  }();
  return n;
}

// Traditional to simplified, one Han character to one, in code-point
// order: made from ICU's transform when the program is built.
struct SimplifiedPair {
  char32_t from;
  char32_t to;
};
constexpr SimplifiedPair kSimplified[] = {
#include "common/simplified_table.inc"
};

// Which characters of the Basic Multilingual Plane have a simplified form:
// one bit each, so that most Han characters need no search.
constexpr auto kHasSimplified = [] {
  std::array<uint64_t, 0x10000 / 64> bits{};
  for (const auto& p : kSimplified) {
    if (p.from < 0x10000) bits[p.from >> 6] |= uint64_t{1} << (p.from & 63);
  }
  return bits;
}();

char32_t simplified(char32_t c) {
  if (c < 0x10000 && !(kHasSimplified[c >> 6] >> (c & 63) & 1)) return c;
  const auto* end = std::end(kSimplified);
  const auto* it = std::lower_bound(std::begin(kSimplified), end, c,
                                    [](const SimplifiedPair& p, char32_t v) { return p.from < v; });
  return it != end && it->from == c ? it->to : c;
}

// Typographic apostrophes and quotes as ASCII; other characters as they are.
char32_t plainQuote(char32_t c) {
  switch (c) {
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: case 0x2035:
      return '\'';
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: case 0x2036:
      return '"';
    default:
      return c;
  }
}

bool ignorable(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
}

class Folder {
 public:
  Folder(std::string_view s, bool keepOrigin) : s_(s), keep_(keepOrigin) {
    out_.text.reserve(s.size());
    if (keep_) out_.origin.reserve(s.size() + 1);
  }

  FoldedText run() {
    const icu::Normalizer2* n = nfkc();
    size_t segIn = 0, segOut = 0;  // where the last character with a boundary before it began
    for (size_t i = 0; i < s_.size();) {
      const auto b = static_cast<unsigned char>(s_[i]);
      if (b < 0x80) {
        // A run of ASCII, copied whole.
        size_t j = i + 1;
        while (j < s_.size() && static_cast<unsigned char>(s_[j]) < 0x80) ++j;
        segIn = j - 1;
        segOut = out_.text.size() + (j - 1 - i);
        copy(i, j);
        i = j;
        continue;
      }
      // The common characters of Chinese text, whose folding is known
      // without asking ICU: Han characters (inert under NFKC, never
      // ignorable) and the full-width forms of ASCII (NFKC makes them ASCII).
      // A mark after one is normalized with it below, from segIn.
      if (b >= 0xE3 && b <= 0xEF && i + 2 < s_.size()) {
        const auto b1 = static_cast<unsigned char>(s_[i + 1]);
        const auto b2 = static_cast<unsigned char>(s_[i + 2]);
        if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
          const char32_t c = (char32_t{b & 0x0Fu} << 12) | (char32_t{b1 & 0x3Fu} << 6) | (b2 & 0x3Fu);
          if (c >= 0x3400 && c <= 0x9FFF) {
            segIn = i;
            segOut = out_.text.size();
            if (simplified(c) == c) {
              out_.text.append(s_.data() + i, 3);
              if (keep_) out_.origin.insert(out_.origin.end(), 3, static_cast<uint32_t>(i));
            } else {
              putChar(c, i, 3);
            }
            i += 3;
            continue;
          }
          if (c >= 0xFF01 && c <= 0xFF5E) {
            segIn = i;
            segOut = out_.text.size();
            put(static_cast<char>(c - 0xFEE0), i);
            changed_ = true;
            i += 3;
            continue;
          }
        }
      }
      const Decoded d = decodeAt(s_, i);
      if (!d.valid) {
        segIn = i;
        segOut = out_.text.size();
        put(static_cast<char>(b), i);  // kept as it is
        ++i;
        continue;
      }
      const char32_t c = d.cp;
      if (ignorable(c)) {
        changed_ = true;
        i += d.len;
        continue;
      }
      if (!n || n->isInert(static_cast<UChar32>(c))) {
        segIn = i;
        segOut = out_.text.size();
        putChar(c, i, d.len);
        i += d.len;
        continue;
      }
      // Normalized together: from the last boundary (a mark joins the
      // character before it) up to the next one.
      const bool boundary = n->hasBoundaryBefore(static_cast<UChar32>(c)) != 0;
      if (boundary) {
        segIn = i;
        segOut = out_.text.size();
      }
      size_t j = i + d.len;
      while (j < s_.size()) {
        const Decoded e = decodeAt(s_, j);
        if (!e.valid || n->hasBoundaryBefore(static_cast<UChar32>(e.cp))) break;
        j += e.len;
      }
      normalizeSegment(*n, segIn, segOut, j);
      i = j;
    }
    if (!changed_) return {std::string(s_), {}};
    if (keep_) out_.origin.push_back(static_cast<uint32_t>(s_.size()));
    return std::move(out_);
  }

 private:
  // Bytes [from, to) of the original as they are, each its own character.
  void copy(size_t from, size_t to) {
    out_.text.append(s_.data() + from, to - from);
    if (keep_) {
      for (size_t k = from; k < to; ++k) out_.origin.push_back(static_cast<uint32_t>(k));
    }
  }

  void put(char byte, size_t from) {
    out_.text += byte;
    if (keep_) out_.origin.push_back(static_cast<uint32_t>(from));
  }

  // One character after normalization: quotes, then simplified Han.
  void putChar(char32_t c, size_t from, size_t inLen) {
    char32_t mapped = plainQuote(c);
    if (mapped == c && c >= 0x3400) mapped = simplified(c);
    const size_t before = out_.text.size();
    appendUtf8(out_.text, mapped);
    if (mapped != c || out_.text.size() - before != inLen) changed_ = true;
    if (keep_) out_.origin.insert(out_.origin.end(), out_.text.size() - before, static_cast<uint32_t>(from));
  }

  void normalizeSegment(const icu::Normalizer2& n, size_t segIn, size_t segOut, size_t end) {
    const std::string_view in = s_.substr(segIn, end - segIn);
    std::string normalized;
    icu::StringByteSink<std::string> sink(&normalized);
    UErrorCode e = U_ZERO_ERROR;
    n.normalizeUTF8(0, icu::StringPiece(in.data(), static_cast<int32_t>(in.size())), sink, nullptr, e);
    if (U_FAILURE(e)) normalized.assign(in);
    if (normalized != in) changed_ = true;
    out_.text.resize(segOut);
    if (keep_) out_.origin.resize(segOut);
    for (size_t k = 0; k < normalized.size();) {
      const Decoded d = decodeAt(normalized, k);
      if (!ignorable(d.cp)) putChar(d.cp, segIn, d.len);
      k += d.len;
    }
  }

  std::string_view s_;
  bool keep_;
  FoldedText out_;
  bool changed_ = false;
};

bool allAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

FoldedText foldWithOrigin(std::string_view s) {
  if (allAscii(s)) return {std::string(s), {}};
  return Folder(s, true).run();
}

std::string foldText(std::string_view s) {
  if (allAscii(s)) return std::string(s);
  return Folder(s, false).run().text;
}

bool foldsToItself(std::string_view s) { return allAscii(s) || foldText(s) == s; }

bool foldDrops(char32_t c) { return c >= 0x80 && ignorable(c); }

}  // namespace common
