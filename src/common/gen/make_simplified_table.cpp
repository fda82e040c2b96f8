// Writes the traditional-to-simplified table that folding uses, from ICU's
// Traditional-Simplified transform, at build time: the transform takes
// tens of milliseconds to build and run, which every search process would
// otherwise pay on its first Chinese text.
//
// Usage: make_simplified_table OUTPUT.inc
// The output holds `{traditional, simplified},` lines in code-point order.

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.inc\n", argv[0]);
    return 2;
  }
  UErrorCode e = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> t(
      icu::Transliterator::createInstance("Traditional-Simplified", UTRANS_FORWARD, e));
  if (U_FAILURE(e) || !t) {
    std::fprintf(stderr, "make_simplified_table: ICU has no Traditional-Simplified transform: %s\n",
                 u_errorName(e));
    return 1;
  }
  std::vector<std::pair<char32_t, char32_t>> pairs;
  // Every Han block, each character on a line of its own so that the
  // transform sees it alone.
  const std::pair<char32_t, char32_t> blocks[] = {
      {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0x20000, 0x2A6DF}, {0x2A700, 0x2EBEF}};
  for (const auto& [first, last] : blocks) {
    icu::UnicodeString all;
    for (char32_t c = first; c <= last; ++c) {
      all.append(static_cast<UChar32>(c));
      all.append(static_cast<UChar>(u'\n'));
    }
    t->transliterate(all);
    char32_t c = first;
    int32_t i = 0;
    while (i < all.length() && c <= last) {
      const int32_t end = all.indexOf(static_cast<UChar>(u'\n'), i);
      if (end < 0) break;
      // One character in, one out: anything else is left as it is.
      if (all.countChar32(i, end - i) == 1) {
        const auto mapped = static_cast<char32_t>(all.char32At(i));
        if (mapped != c) pairs.emplace_back(c, mapped);
      }
      i = end + 1;
      ++c;
    }
    if (c <= last) {
      std::fprintf(stderr, "make_simplified_table: the transform changed the line count\n");
      return 1;
    }
  }
  if (pairs.size() < 1000) {
    std::fprintf(stderr, "make_simplified_table: only %zu pairs; ICU's transform data seems missing\n",
                 pairs.size());
    return 1;
  }
  const std::string tmp = std::string(argv[1]) + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) {
    std::perror(tmp.c_str());
    return 1;
  }
  std::fprintf(f, "// Generated at build time from ICU's Traditional-Simplified transform.\n");
  for (const auto& [from, to] : pairs) {
    std::fprintf(f, "{0x%X, 0x%X},\n", static_cast<unsigned>(from), static_cast<unsigned>(to));
  }
  if (std::fclose(f) != 0 || std::rename(tmp.c_str(), argv[1]) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
