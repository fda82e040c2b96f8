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

// The folded, lower-cased text as UTF-8 with the start of every character
// (and the end), so that each gram is a view of it.
struct Lowered {
  std::vector<char32_t> cs;
  std::string utf8;
  std::vector<uint32_t> at;

  // Refills the three, keeping their room for the next text.
  void assign(std::string_view text) {
    cs.clear();
    utf8.clear();
    at.clear();
    // Folded first, so that traditional or full-width text and a simplified
    // or ASCII query cut the same grams.
    const std::string folded = common::foldText(text);
    cs.reserve(folded.size());
    utf8.reserve(folded.size() + 8);
    at.reserve(folded.size() + 1);
    for (size_t i = 0; i < folded.size();) {
      auto d = common::decodeAt(folded, i);
      const char32_t c = common::lowerChar(d.cp);
      cs.push_back(c);
      at.push_back(static_cast<uint32_t>(utf8.size()));
      common::appendUtf8(utf8, c);
      i += d.len;
    }
    at.push_back(static_cast<uint32_t>(utf8.size()));
  }

  std::string_view gram(size_t k, size_t n) const {
    return std::string_view(utf8).substr(at[k], at[k + n] - at[k]);
  }
};

// Calls add(gram, weight) for every weighted gram of the text, in order.
template <class Fn>
void forEachGram(const Lowered& t, Fn&& add) {
  const auto& cs = t.cs;
  const size_t n = cs.size();
  size_t i = 0;
  while (i < n) {
    if (isCjk(cs[i])) {
      size_t j = i;
      while (j < n && isCjk(cs[j])) ++j;
      const size_t len = j - i;
      for (size_t k = i; k + 1 < j; ++k) add(t.gram(k, 2), 0.85);
      for (size_t k = i; k + 2 < j; ++k) add(t.gram(k, 3), 1.0);
      if (len == 1) add(t.gram(i, 1), 0.5);
      i = j;
    } else if (isWordChar(cs[i])) {
      size_t j = i;
      while (j < n && isWordChar(cs[j])) ++j;
      if (j - i >= 2) {
        add(t.gram(i, j - i), 1.1);
        for (size_t k = i; k + 1 < j; ++k) add(t.gram(k, 2), 0.6);
      }
      i = j;
    } else {
      ++i;
    }
  }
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
  Lowered t;
  t.assign(text);
  forEachGram(t, [&](std::string_view g, double wt) { w[std::string(g)] += wt; });
  return w;
}

namespace {

// The working space of vectorize, kept across the chunks of one file: the
// grams of a text counted in an open-addressed table of views into it (no
// string per gram), and the sums per dimension.
class VecScratch {
 public:
  VecScratch() : dims_(kVecDims, 0.0) {}

  std::optional<SparseVec> vectorize(std::string_view text) {
    text_.assign(text);
    reserve(text_.cs.size() * 2 + 1);  // a character starts at most two grams
    forEachGram(text_, [&](std::string_view g, double wt) { add(g, wt); });
    if (order_.empty()) return std::nullopt;
    touched_.clear();
    for (uint32_t slot : order_) {
      Entry& e = slots_[slot];
      const uint32_t d = e.hash & (kVecDims - 1);
      if (dims_[d] == 0.0) touched_.push_back(d);
      dims_[d] += 1.0 + std::log(e.weight);
      e.weight = 0;  // free again for the next text
    }
    order_.clear();
    struct kv {
      uint32_t d;
      double v;
    };
    std::vector<kv> ranked;
    ranked.reserve(touched_.size());
    for (uint32_t d : touched_) {
      ranked.push_back({d, dims_[d]});
      dims_[d] = 0.0;
    }
    // Ties broken by dimension so that a text always gives the same vector;
    // the order is total, so only the kept head needs sorting.
    const size_t keep = std::min(ranked.size(), kVecKeep);
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(keep),
                      ranked.end(),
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

 private:
  struct Entry {
    std::string_view gram;
    uint32_t hash = 0;
    double weight = 0;  // 0: a free slot (every gram weighs more)
  };

  // At most half full. Used slots are freed one by one after each text, so
  // a table grown for a long text costs nothing to the short ones after it.
  void reserve(size_t grams) {
    if (slots_.size() >= grams * 2) return;
    size_t cap = 64;
    while (cap < grams * 2) cap *= 2;
    slots_.assign(cap, Entry{});
  }

  void add(std::string_view g, double wt) {
    const uint32_t h = fnv1a(g);
    const size_t mask = slots_.size() - 1;
    // The dimension takes the low bits; the probe starts from all of them.
    for (size_t i = ((h ^ (h >> 15)) * 2654435761u) & mask;; i = (i + 1) & mask) {
      Entry& e = slots_[i];
      if (e.weight == 0) {
        e = Entry{g, h, wt};
        order_.push_back(static_cast<uint32_t>(i));
        return;
      }
      if (e.hash == h && e.gram == g) {
        e.weight += wt;
        return;
      }
    }
  }

  Lowered text_;  // the grams are views of it until the next text
  std::vector<Entry> slots_;
  std::vector<uint32_t> order_;  // the used slots, in order of first use
  std::vector<double> dims_;     // all zero between texts
  std::vector<uint32_t> touched_;
};

}  // namespace

std::optional<SparseVec> vectorize(std::string_view text) { return VecScratch().vectorize(text); }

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
  VecScratch scratch;
  bool first = true;
  for (size_t k : keptChunks(n)) {
    size_t end = k + 1 < n ? starts[k + 1] : content.size();
    std::string_view chunk = content.substr(starts[k], end - starts[k]);
    std::optional<SparseVec> v;
    if (first) {
      std::string text;
      text.reserve(name.size() * 2 + 2 + chunk.size());
      text.append(name).append(" ").append(name).append(" ").append(chunk);
      v = scratch.vectorize(text);
      first = false;
    } else {
      v = scratch.vectorize(chunk);
    }
    if (v) out.push_back(std::move(*v));
  }
  if (out.empty()) {
    if (auto v = scratch.vectorize(name)) out.push_back(std::move(*v));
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
