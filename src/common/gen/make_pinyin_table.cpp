// Writes the pinyin readings table of file-name search from the Unicode
// Han database (Unihan_Readings.txt, read on standard input), at build
// time. A character's readings are those of the modern dictionaries
// (kMandarin, kTGHZ2013, kXHC1983), or its kHanyuPinyin readings when it
// has none of those; tones dropped, ü written v as pinyin keyboards do.
//
// Usage: bzcat Unihan_Readings.txt.bz2 | make_pinyin_table OUTPUT.inc
// The output defines kSyllables (every toneless syllable), kSyllableRefs
// (indices into kSyllables) and kReadings ({code point, first ref, count},
// in code-point order).

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Toneless, lower case, ü as v; empty when the reading holds anything else.
std::string toneless(const std::string& r) {
  static const std::map<std::string, char> kMarked = {
      {"ā", 'a'}, {"á", 'a'}, {"ǎ", 'a'}, {"à", 'a'}, {"ē", 'e'}, {"é", 'e'}, {"ě", 'e'},
      {"è", 'e'}, {"ī", 'i'}, {"í", 'i'}, {"ǐ", 'i'}, {"ì", 'i'}, {"ō", 'o'}, {"ó", 'o'},
      {"ǒ", 'o'}, {"ò", 'o'}, {"ū", 'u'}, {"ú", 'u'}, {"ǔ", 'u'}, {"ù", 'u'}, {"ü", 'v'},
      {"ǖ", 'v'}, {"ǘ", 'v'}, {"ǚ", 'v'}, {"ǜ", 'v'}, {"ń", 'n'}, {"ň", 'n'}, {"ǹ", 'n'},
      {"ḿ", 'm'}, {"ê̄", 'e'}, {"ế", 'e'}, {"ê̌", 'e'}, {"ề", 'e'}, {"ê", 'e'}};
  std::string out;
  for (size_t i = 0; i < r.size();) {
    const auto c = static_cast<unsigned char>(r[i]);
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    bool found = false;
    // The longest marked form first (ê with a combining mark is three bytes and more).
    for (size_t len = 5; len >= 2 && !found; --len) {
      if (i + len > r.size()) continue;
      auto it = kMarked.find(r.substr(i, len));
      if (it != kMarked.end()) {
        out += it->second;
        i += len;
        found = true;
      }
    }
    if (!found) return {};
  }
  return out;
}

// The readings of a field's value: "hé" (kMandarin), "0373.080:gě 0451.060:hé"
// (kXHC1983, kTGHZ2013), "10581.010:hé,gě" (kHanyuPinyin).
std::vector<std::string> readingsOf(const std::string& value) {
  std::vector<std::string> out;
  std::istringstream words(value);
  std::string w;
  while (words >> w) {
    const size_t colon = w.find(':');
    std::string list = colon == std::string::npos ? w : w.substr(colon + 1);
    std::istringstream parts(list);
    std::string r;
    while (std::getline(parts, r, ',')) {
      std::string t = toneless(r);
      if (!t.empty()) out.push_back(t);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.inc < Unihan_Readings.txt\n", argv[0]);
    return 2;
  }
  struct Entry {
    std::vector<std::string> modern, hanyu;
  };
  std::map<char32_t, Entry> chars;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.size() < 3 || line[0] != 'U' || line[1] != '+') continue;
    const size_t t1 = line.find('\t');
    const size_t t2 = line.find('\t', t1 + 1);
    if (t1 == std::string::npos || t2 == std::string::npos) continue;
    const auto cp = static_cast<char32_t>(std::strtoul(line.substr(2, t1 - 2).c_str(), nullptr, 16));
    const std::string field = line.substr(t1 + 1, t2 - t1 - 1);
    const std::string value = line.substr(t2 + 1);
    if (field == "kMandarin" || field == "kTGHZ2013" || field == "kXHC1983") {
      for (auto& r : readingsOf(value)) chars[cp].modern.push_back(r);
    } else if (field == "kHanyuPinyin") {
      for (auto& r : readingsOf(value)) chars[cp].hanyu.push_back(r);
    }
  }
  std::set<std::string> syllableSet;
  std::map<char32_t, std::vector<std::string>> readings;
  for (auto& [cp, e] : chars) {
    const auto& src = e.modern.empty() ? e.hanyu : e.modern;
    std::vector<std::string> unique;
    for (const auto& r : src) {
      bool seen = false;
      for (const auto& u : unique) seen = seen || u == r;
      if (!seen) unique.push_back(r);
    }
    if (unique.empty()) continue;
    for (const auto& r : unique) syllableSet.insert(r);
    readings[cp] = std::move(unique);
  }
  if (readings.size() < 20000) {
    std::fprintf(stderr, "make_pinyin_table: only %zu characters read; is the input Unihan_Readings.txt?\n",
                 readings.size());
    return 1;
  }
  const std::vector<std::string> syllables(syllableSet.begin(), syllableSet.end());
  std::map<std::string, size_t> index;
  for (size_t i = 0; i < syllables.size(); ++i) index[syllables[i]] = i;

  const std::string tmp = std::string(argv[1]) + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) {
    std::perror(tmp.c_str());
    return 1;
  }
  std::fprintf(f, "// Generated at build time from the Unicode Han database's readings.\n");
  std::fprintf(f, "constexpr const char* kSyllables[] = {\n");
  for (const auto& s : syllables) std::fprintf(f, "\"%s\",\n", s.c_str());
  std::fprintf(f, "};\nconstexpr uint16_t kSyllableRefs[] = {\n");
  size_t refs = 0;
  std::string entries;
  for (const auto& [cp, rs] : readings) {
    entries += "{0x" + [&] {
      char b[16];
      std::snprintf(b, sizeof b, "%X", static_cast<unsigned>(cp));
      return std::string(b);
    }() + ", " + std::to_string(refs) + ", " + std::to_string(rs.size()) + "},\n";
    for (const auto& r : rs) {
      std::fprintf(f, "%zu,", index[r]);
      ++refs;
    }
    std::fputc('\n', f);
  }
  std::fprintf(f, "};\nconstexpr PinyinReadings kReadings[] = {\n%s};\n", entries.c_str());
  if (std::fclose(f) != 0 || std::rename(tmp.c_str(), argv[1]) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
