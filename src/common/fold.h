// The folding under which a query and a text match: Chinese documents mix
// full-width and ASCII forms, traditional and simplified characters,
// typographic and plain quotes, composed and decomposed accents, and hide
// soft hyphens and zero-width characters inside words. Both sides are
// folded alike; what is shown (previews, snippets) stays the document's
// own text, reached back through the offsets.
//
// The folding, in order, for each character:
// - default-ignorable characters (soft hyphen, zero-width space and
//   joiners, word joiner, BOM...) are dropped;
// - NFKC: compatibility forms (full-width ASCII, the ideographic space,
//   ligatures, circled and superscript digits) and composition;
// - typographic apostrophes and quotes become ASCII ' and ";
// - traditional Chinese characters become simplified ones (ICU's
//   Traditional-Simplified transform, one character at a time).
// Case is left alone: the indexes and the checks fold case themselves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace common {

struct FoldedText {
  std::string text;
  // For every byte of text, the offset in the original of the character it
  // came from, then one more entry: the original's size. Empty when text is
  // the original unchanged (offsets map to themselves).
  std::vector<uint32_t> origin;

  // The original offset of text offset i (0 <= i <= text.size()).
  size_t originOf(size_t i) const { return origin.empty() ? i : origin[i]; }
};

// Folds s (invalid UTF-8 bytes are kept as they are); keeps the offsets.
FoldedText foldWithOrigin(std::string_view s);

// Folds s; only the text.
std::string foldText(std::string_view s);

// Whether folding leaves s unchanged (cheap for ASCII).
bool foldsToItself(std::string_view s);

// Whether folding drops c (a default-ignorable character).
bool foldDrops(char32_t c);

}  // namespace common
