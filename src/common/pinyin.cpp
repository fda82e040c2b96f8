#include "common/pinyin.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "common/utf8.h"

namespace common {
namespace {

struct PinyinReadings {
  char32_t cp;
  uint32_t first;  // into kSyllableRefs
  uint32_t count;
};

#include "common/pinyin_table.inc"

const PinyinReadings* readingsOf(char32_t c) {
  const auto* end = std::end(kReadings);
  const auto* it = std::lower_bound(std::begin(kReadings), end, c,
                                    [](const PinyinReadings& r, char32_t v) { return r.cp < v; });
  return it != end && it->cp == c ? it : nullptr;
}

bool asciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Steps of one match before it gives up: a name of many repeated units
// could otherwise branch without end.
constexpr int kMaxSteps = 20000;

// The two ways a query spells units: each by its initial (z, c, s or zh,
// ch, sh), or each by its whole reading with the last one by any
// beginning of it.
enum class Spelling { Initials, Syllables };

size_t initialLength(std::string_view r) {
  return r.size() > 2 && r[1] == 'h' && (r[0] == 'z' || r[0] == 'c' || r[0] == 's') ? 2 : 1;
}

class Matcher {
 public:
  Matcher(std::string_view key, std::string_view letters) : key_(key), letters_(letters) {}

  // Whether the letters from lpos match the units from the one at kpos.
  bool from(size_t kpos, size_t lpos, Spelling how) {
    if (lpos == letters_.size()) return true;
    if (kpos >= key_.size() || ++steps_ > kMaxSteps) return false;
    size_t end = key_.find(' ', kpos);
    if (end == std::string_view::npos) end = key_.size();
    const std::string_view unit = key_.substr(kpos, end - kpos);
    if (unit == "/") return false;
    const size_t next = end < key_.size() ? end + 1 : end;
    const std::string_view rest = letters_.substr(lpos);
    for (size_t a = 0; a <= unit.size();) {
      size_t b = unit.find('|', a);
      if (b == std::string_view::npos) b = unit.size();
      const std::string_view r = unit.substr(a, b - a);
      a = b + 1;
      if (r.empty()) continue;  // a key not of this program's making
      if (how == Spelling::Initials) {
        if (rest[0] != r[0]) continue;
        if (from(next, lpos + 1, how)) return true;
        if (initialLength(r) == 2 && rest.size() > 1 && rest[1] == 'h' && from(next, lpos + 2, how)) {
          return true;
        }
        continue;
      }
      if (rest.starts_with(r) && from(next, lpos + r.size(), how)) return true;
      if (rest.size() < r.size() && r.starts_with(rest)) return true;  // the last, begun
    }
    return false;
  }

 private:
  std::string_view key_;
  std::string_view letters_;
  int steps_ = 0;
};

// The units of a key: each a list of readings, or empty for a break.
std::vector<std::vector<std::string_view>> unitsOf(std::string_view key) {
  std::vector<std::vector<std::string_view>> units;
  for (size_t k = 0; k < key.size();) {
    size_t end = key.find(' ', k);
    if (end == std::string_view::npos) end = key.size();
    const std::string_view unit = key.substr(k, end - k);
    units.emplace_back();
    if (unit != "/") {
      for (size_t a = 0; a <= unit.size();) {
        size_t b = unit.find('|', a);
        if (b == std::string_view::npos) b = unit.size();
        if (b > a) units.back().push_back(unit.substr(a, b - a));
        a = b + 1;
      }
    }
    k = end + 1;
  }
  return units;
}

}  // namespace

std::string pinyinKey(std::string_view name) {
  std::string key;
  bool anyHan = false;
  bool inWord = false;   // within a run of Latin letters
  bool lastBreak = true;  // nothing or a break last: no second break
  auto separate = [&] {
    if (!key.empty()) key += ' ';
  };
  for (size_t i = 0; i < name.size();) {
    const Decoded d = decodeAt(name, i);
    i += d.len;
    const char32_t c = d.valid ? d.cp : 0;
    if (asciiLetter(c)) {
      if (!inWord) separate();
      key += static_cast<char>(c | 0x20);
      inWord = true;
      lastBreak = false;
      continue;
    }
    inWord = false;
    if (const PinyinReadings* r = c >= 0x3400 ? readingsOf(c) : nullptr) {
      separate();
      for (uint32_t k = 0; k < r->count; ++k) {
        if (k) key += '|';
        key += kSyllables[kSyllableRefs[r->first + k]];
      }
      anyHan = true;
      lastBreak = false;
      continue;
    }
    if (!lastBreak) {
      separate();
      key += '/';
      lastBreak = true;
    }
  }
  if (!anyHan) return {};
  while (key.size() >= 2 && key.ends_with(" /")) key.resize(key.size() - 2);
  return key;
}

std::string pinyinLetters(std::string_view query) {
  query = trimSpace(query);
  std::string out;
  bool blank = false;
  for (char ch : query) {
    if (ch == ' ') {
      if (blank) return {};  // two blanks in a row
      blank = true;
      continue;
    }
    if (!asciiLetter(static_cast<unsigned char>(ch))) return {};
    out += static_cast<char>(ch | 0x20);
    blank = false;
  }
  if (out.size() < 2 || out.size() > 64) return {};
  return out;
}

int pinyinMatch(std::string_view key, std::string_view letters) {
  if (key.empty() || letters.empty()) return 0;
  Matcher m(key, letters);
  // A match starts at a Han unit, or at a word's start: every unit starts
  // one, as a word of letters is a single unit.
  bool first = true;
  for (size_t kpos = 0; kpos < key.size();) {
    if (m.from(kpos, 0, Spelling::Initials) || m.from(kpos, 0, Spelling::Syllables)) return first ? 2 : 1;
    first = false;
    const size_t end = key.find(' ', kpos);
    if (end == std::string_view::npos) break;
    kpos = end + 1;
  }
  return 0;
}

std::string pinyinSpellings(std::string_view key) {
  // Each run of units between breaks, spelled by initials (with zh, ch, sh
  // also as two letters) and by syllables, once per choice of readings up
  // to kMaxVariants; a character beyond that keeps its first reading.
  constexpr size_t kMaxVariants = 8;
  const auto units = unitsOf(key);
  std::string out;
  std::vector<std::string> added;
  auto add = [&](const std::string& spelled) {
    if (spelled.empty() || std::find(added.begin(), added.end(), spelled) != added.end()) return;
    added.push_back(spelled);
    if (!out.empty()) out += ' ';
    out += spelled;
  };
  for (size_t i = 0; i < units.size();) {
    size_t j = i;
    while (j < units.size() && !units[j].empty()) ++j;
    // The choices of readings of units [i, j).
    std::vector<std::vector<size_t>> choices{{}};
    for (size_t u = i; u < j; ++u) {
      std::vector<std::vector<size_t>> more;
      for (const auto& c : choices) {
        const size_t n = choices.size() * units[u].size() <= kMaxVariants ? units[u].size() : 1;
        for (size_t r = 0; r < n; ++r) {
          more.push_back(c);
          more.back().push_back(r);
        }
      }
      choices = std::move(more);
    }
    for (const auto& c : choices) {
      std::string initials, longInitials, syllables;
      for (size_t u = i; u < j; ++u) {
        const std::string_view r = units[u][c[u - i]];
        initials += r[0];
        longInitials += r.substr(0, initialLength(r));
        syllables += r;
      }
      add(initials);
      if (longInitials != initials) add(longInitials);
      add(syllables);
    }
    i = j + 1;
  }
  return out;
}

}  // namespace common
