/*
 * Tests paths against glob patterns and excluded folders. Both public checks reach
 * patternExcluded, which lower-cases the cleaned path and each pattern into code points before
 * match compares them. isExcluded also tests the folder list and every ancestor, while
 * isFileExcluded relies on its caller having done that.
 */
#include "store/indexing/exclusions.h"

#include "common/utf8.h"

namespace store {
namespace {

// One element per character lets ? consume a whole multi-byte character. The loop ends only if
// decodeAt reports a nonzero length.
std::u32string codePoints(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto d = common::decodeAt(s, i);
    out += common::lowerChar(d.cp);
    i += d.len;
  }
  return out;
}

// The classic two-cursor glob: on a mismatch, the last * takes one more
// character. Linear in practice, quadratic at worst, no recursion.
bool match(const std::u32string& p, const std::u32string& t) {
  size_t pi = 0, ti = 0, star = std::u32string::npos, mark = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == U'?' || p[pi] == t[ti])) {
      ++pi;
      ++ti;
    } else if (pi < p.size() && p[pi] == U'*') {
      star = pi++;
      mark = ti;
    } else if (star != std::u32string::npos) {
      // For *.tmp on a.b.tmp, the retries start at 1, 2 and then 3, where .tmp fits to the end.
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  // Leftover stars match nothing, but any other leftover needs a character: a? fails on a.
  return pi == p.size();
}

std::string withSeparator(std::string_view pattern, platform::PathStyle style) {
  std::string out(pattern);
  const char sep = style == platform::PathStyle::Windows ? '\\' : '/';
  for (char& c : out) {
    if (c == '/' || c == '\\') c = sep;
  }
  return out;
}

}  // namespace

bool globMatch(std::string_view pattern, std::string_view text) {
  return match(codePoints(pattern), codePoints(text));
}

bool isPathPattern(std::string_view pattern) {
  return pattern.find_first_of("/\\") != std::string_view::npos;
}

namespace {

// Patterns against the path's folders on the way down and the path itself,
// or (lastOnly) against the path itself alone.
bool patternExcluded(std::string_view path, const std::vector<std::string>& patterns,
                     platform::PathStyle style, bool lastOnly) {
  const char sep = style == platform::PathStyle::Windows ? '\\' : '/';
  const std::u32string full = codePoints(platform::cleanPath(path, style));
  const size_t lastSep = full.rfind(static_cast<char32_t>(sep));
  for (const auto& raw : patterns) {
    if (raw.empty()) continue;
    const bool whole = isPathPattern(raw);
    const std::u32string p = codePoints(whole ? withSeparator(raw, style) : raw);
    size_t start = 0;
    if (lastOnly) {
      if (whole) {
        if (match(p, full) || match(p, full + static_cast<char32_t>(sep))) return true;
        continue;
      }
      // No separator follows this start, so the loop below runs once, on the name alone.
      start = lastSep == std::u32string::npos ? 0 : lastSep + 1;
    }
    // For /a/build/x.o, a path pattern is tried on /a, /a/build, then the whole path; a name
    // pattern on a, build, x.o. The <= still tries a path ending in a separator in full.
    while (start <= full.size()) {
      size_t end = full.find(static_cast<char32_t>(sep), start);
      if (end == std::u32string::npos) end = full.size();
      if (whole) {
        const std::u32string upTo = full.substr(0, end);
        if (!upTo.empty() && (match(p, upTo) || match(p, upTo + static_cast<char32_t>(sep)))) {
          return true;
        }
      } else if (end > start && match(p, full.substr(start, end - start))) {
        return true;
      }
      start = end + 1;
    }
  }
  return false;
}

}  // namespace

bool isExcluded(std::string_view path, const Exclusions& ex, platform::PathStyle style) {
  if (!ex.folders.empty() && platform::pathExcluded(path, ex.folders, style)) return true;
  return !ex.patterns.empty() && patternExcluded(path, ex.patterns, style, false);
}

// A file inside build passes the pattern build here, since folder names are not retested.
bool isFileExcluded(std::string_view path, const Exclusions& ex, platform::PathStyle style) {
  return !ex.patterns.empty() && patternExcluded(path, ex.patterns, style, true);
}

}  // namespace store
