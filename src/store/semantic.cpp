#include "store/semantic.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/fold.h"
#include "common/utf8.h"

namespace store {
namespace {

bool isCjk(char32_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF);
}

// Letters and decimal digits outside the CJK blocks. Covers ASCII, Latin,
// Greek, Cyrillic and the other alphabetic scripts, kana and hangul, and the
// common decimal digit blocks.
bool isWordChar(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (isCjk(c)) return false;
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  if (c >= 0x250 && c <= 0x2AF) return true;              // IPA
  if (c >= 0x370 && c <= 0x3FF) return c != 0x375 && c != 0x37E && c != 0x384 && c != 0x385 && c != 0x387;
  if (c >= 0x400 && c <= 0x52F) return !(c >= 0x482 && c <= 0x489);
  if (c >= 0x531 && c <= 0x587) return true;              // Armenian
  if (c >= 0x5D0 && c <= 0x5EA) return true;              // Hebrew
  if (c >= 0x620 && c <= 0x64A) return true;              // Arabic letters
  if (c >= 0x660 && c <= 0x669) return true;              // Arabic digits
  if (c >= 0x6F0 && c <= 0x6F9) return true;
  if (c >= 0x904 && c <= 0x939) return true;              // Devanagari
  if (c >= 0x966 && c <= 0x96F) return true;
  if (c >= 0xE01 && c <= 0xE30) return true;              // Thai
  if (c >= 0xE50 && c <= 0xE59) return true;
  if (c >= 0x1E00 && c <= 0x1FFF) return true;            // Latin/Greek extended
  if (c >= 0x3041 && c <= 0x3096) return true;            // Hiragana
  if (c >= 0x30A1 && c <= 0x30FA) return true;            // Katakana
  if (c >= 0x3105 && c <= 0x312F) return true;            // Bopomofo
  if (c >= 0xAC00 && c <= 0xD7A3) return true;            // Hangul
  if (c >= 0xFF10 && c <= 0xFF19) return true;            // fullwidth digits
  if (c >= 0xFF21 && c <= 0xFF3A) return true;            // fullwidth letters
  if (c >= 0xFF41 && c <= 0xFF5A) return true;
  if (c >= 0x20000 && c <= 0x3134F) return true;          // CJK extensions B+ (letters)
  return false;
}

std::vector<char32_t> lowerChars(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto d = common::decodeAt(text, i);
    out.push_back(common::lowerChar(d.cp));
    i += d.len;
  }
  return out;
}

std::string utf8Of(const char32_t* p, size_t n) {
  std::string s;
  for (size_t k = 0; k < n; ++k) common::appendUtf8(s, p[k]);
  return s;
}

uint32_t fnv1a(std::string_view s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

float readF32(const char* p) {
  uint32_t u = static_cast<uint32_t>(static_cast<unsigned char>(p[0])) |
               static_cast<uint32_t>(static_cast<unsigned char>(p[1])) << 8 |
               static_cast<uint32_t>(static_cast<unsigned char>(p[2])) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(p[3])) << 24;
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

}  // namespace

std::unordered_map<std::string, double> gramWeights(std::string_view text) {
  std::unordered_map<std::string, double> w;
  // Folded first, so that traditional or full-width text and a simplified
  // or ASCII query cut the same grams.
  const std::vector<char32_t> cs = lowerChars(common::foldText(text));
  const size_t n = cs.size();
  size_t i = 0;
  while (i < n) {
    if (isCjk(cs[i])) {
      size_t j = i;
      while (j < n && isCjk(cs[j])) ++j;
      const size_t len = j - i;
      for (size_t k = i; k + 1 < j; ++k) w[utf8Of(&cs[k], 2)] += 0.85;
      for (size_t k = i; k + 2 < j; ++k) w[utf8Of(&cs[k], 3)] += 1.0;
      if (len == 1) w[utf8Of(&cs[i], 1)] += 0.5;
      i = j;
    } else if (isWordChar(cs[i])) {
      size_t j = i;
      while (j < n && isWordChar(cs[j])) ++j;
      if (j - i >= 2) {
        w[utf8Of(&cs[i], j - i)] += 1.1;
        for (size_t k = i; k + 1 < j; ++k) w[utf8Of(&cs[k], 2)] += 0.6;
      }
      i = j;
    } else {
      ++i;
    }
  }
  return w;
}

std::optional<SparseVec> vectorize(std::string_view text) {
  const auto grams = gramWeights(text);
  if (grams.empty()) return std::nullopt;
  std::unordered_map<uint32_t, double> dims;
  for (const auto& [g, wt] : grams) dims[fnv1a(g) & (kVecDims - 1)] += 1.0 + std::log(wt);
  struct kv {
    uint32_t d;
    double v;
  };
  std::vector<kv> ranked;
  ranked.reserve(dims.size());
  for (const auto& [d, v] : dims) ranked.push_back({d, v});
  // Ties broken by dimension so that a text always gives the same vector;
  // the order is total, so only the kept head needs sorting.
  const size_t keep = std::min(ranked.size(), kVecKeep);
  std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(keep), ranked.end(),
                    [](const kv& a, const kv& b) { return a.v != b.v ? a.v > b.v : a.d < b.d; });
  ranked.resize(keep);
  double norm = 0;
  for (const auto& e : ranked) norm += e.v * e.v;
  norm = std::sqrt(norm);
  if (norm == 0) return std::nullopt;
  SparseVec v;
  for (const auto& e : ranked) v[e.d] = static_cast<float>(e.v / norm);
  return v;
}

std::vector<size_t> keptChunks(size_t n) {
  std::vector<size_t> idx;
  if (n <= kMaxChunks) {
    for (size_t k = 0; k < n; ++k) idx.push_back(k);
  } else {
    for (size_t k = 0; k < kMaxChunks; ++k) idx.push_back(k * (n - 1) / (kMaxChunks - 1));
  }
  return idx;
}

std::vector<SparseVec> fileVectors(std::string_view name, std::string_view content) {
  // Byte offsets of every kChunkChars-th character.
  std::vector<size_t> starts{0};
  size_t chars = 0;
  for (size_t i = 0; i < content.size();) {
    if (chars > 0 && chars % kChunkChars == 0) starts.push_back(i);
    i += common::decodeAt(content, i).len;
    ++chars;
  }
  const size_t n = starts.size();
  std::vector<SparseVec> out;
  bool first = true;
  for (size_t k : keptChunks(n)) {
    size_t end = k + 1 < n ? starts[k + 1] : content.size();
    std::string_view chunk = content.substr(starts[k], end - starts[k]);
    std::optional<SparseVec> v;
    if (first) {
      std::string text;
      text.reserve(name.size() * 2 + 2 + chunk.size());
      text.append(name).append(" ").append(name).append(" ").append(chunk);
      v = vectorize(text);
      first = false;
    } else {
      v = vectorize(chunk);
    }
    if (v) out.push_back(std::move(*v));
  }
  if (out.empty()) {
    if (auto v = vectorize(name)) out.push_back(std::move(*v));
  }
  return out;
}

std::string encodeVecs(const std::vector<SparseVec>& vecs) {
  const size_t nv = std::min(vecs.size(), kMaxChunks);
  std::string b;
  b.reserve(1 + nv * (1 + kVecKeep * 6));
  b += static_cast<char>(nv);
  for (size_t k = 0; k < nv; ++k) {
    const SparseVec& v = vecs[k];
    const size_t m = std::min(v.size(), kVecKeep);
    b += static_cast<char>(m);
    size_t written = 0;
    for (const auto& [d, w] : v) {  // std::map: ascending dimension
      if (written++ == m) break;
      b += static_cast<char>(d & 0xFF);
      b += static_cast<char>((d >> 8) & 0xFF);
      uint32_t u;
      std::memcpy(&u, &w, sizeof u);
      for (int s = 0; s < 32; s += 8) b += static_cast<char>((u >> s) & 0xFF);
    }
  }
  return b;
}

namespace {

// Calls fn(entries, m) for each complete vector record of a BLOB; a record
// that runs past the end stops the walk.
template <class Fn>
void forEachRecord(std::string_view blob, Fn&& fn) {
  if (blob.empty()) return;
  const size_t nv = static_cast<unsigned char>(blob[0]);
  size_t pos = 1;
  for (size_t k = 0; k < nv && pos < blob.size(); ++k) {
    const size_t m = static_cast<unsigned char>(blob[pos]);
    if (pos + 1 + m * 6 > blob.size()) break;
    fn(blob.data() + pos + 1, m);
    pos += 1 + m * 6;
  }
}

uint32_t readDim(const char* p) {
  return static_cast<uint32_t>(static_cast<unsigned char>(p[0])) |
         static_cast<uint32_t>(static_cast<unsigned char>(p[1])) << 8;
}

}  // namespace

std::vector<SparseVec> decodeVecs(std::string_view blob) {
  std::vector<SparseVec> out;
  forEachRecord(blob, [&](const char* p, size_t m) {
    SparseVec v;
    for (size_t e = 0; e < m; ++e, p += 6) v[readDim(p)] = readF32(p + 2);
    out.push_back(std::move(v));
  });
  return out;
}

double scoreVecs(const std::vector<float>& query, std::string_view blob) {
  // Similarities are never negative (all weights are positive), so 0 stands
  // for a missing best or second.
  double best = 0, second = 0;
  forEachRecord(blob, [&](const char* p, size_t m) {
    double dot = 0;
    for (size_t e = 0; e < m; ++e, p += 6) {
      const uint32_t d = readDim(p);
      if (d < query.size() && query[d] != 0) {
        dot += static_cast<double>(query[d]) * static_cast<double>(readF32(p + 2));
      }
    }
    if (dot > best) {
      second = best;
      best = dot;
    } else if (dot > second) {
      second = dot;
    }
  });
  return 0.8 * best + 0.2 * second;
}

}  // namespace store
