#include "store/bigram.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "common/utf8.h"
#include "store/sqlite.h"

namespace store {

bool isBigramChar(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) ||    // unified ideographs
         (c >= 0x3400 && c <= 0x4DBF) ||    // extension A
         (c >= 0x20000 && c <= 0x3FFFF) ||  // extensions B and later, planes 2 and 3
         (c >= 0xF900 && c <= 0xFAFF) ||    // compatibility ideographs
         (c >= 0x3005 && c <= 0x3007) ||    // 々 〆 〇
         (c >= 0x3041 && c <= 0x309F) ||    // hiragana
         (c >= 0x30A0 && c <= 0x30FF) ||    // katakana
         (c >= 0x31F0 && c <= 0x31FF) ||    // katakana phonetic extensions
         (c >= 0xFF66 && c <= 0xFF9F) ||    // half-width katakana
         (c >= 0xAC00 && c <= 0xD7AF) ||    // hangul syllables
         (c >= 0x1100 && c <= 0x11FF) ||    // hangul jamo
         (c >= 0x3130 && c <= 0x318F);      // hangul compatibility jamo
}

bool isBigramTerm(std::string_view term) {
  size_t n = 0;
  for (size_t i = 0; i < term.size();) {
    const auto d = common::decodeAt(term, i);
    if (!d.valid || !isBigramChar(d.cp) || ++n > 2) return false;
    i += d.len;
  }
  return n > 0;
}

bool decodeBigramChar(std::string_view text, size_t i, size_t& len) {
  // Most stored text is ASCII: no decoding for it.
  if (static_cast<unsigned char>(text[i]) < 0x80) {
    len = 1;
    return false;
  }
  const auto d = common::decodeAt(text, i);
  len = d.len;
  return d.valid && isBigramChar(d.cp);
}

std::vector<BigramToken> bigramTokens(std::string_view text, bool query) {
  std::vector<BigramToken> out;
  forEachBigram(text, query, [&](size_t start, size_t end) {
    out.push_back({std::string(text.substr(start, end - start)), static_cast<int>(start),
                   static_cast<int>(end)});
    return true;
  });
  return out;
}

namespace {

// The tokens of one stored text, each once. The side table keeps only
// which columns of a row hold a token (detail=column), so a repeat adds
// nothing to the index but costs FTS5 a hash write; Chinese text repeats
// its pairs often. A token is at most two characters of four bytes, none
// of them zero, so its bytes are its key and 0 marks a free slot.
class SeenTokens {
 public:
  // Forgets every token; a table grown for a long text is let go.
  void reset() {
    if (slots_.size() != kStart) {
      slots_.assign(kStart, 0);
    } else {
      std::fill(slots_.begin(), slots_.end(), 0);
    }
    used_ = 0;
  }

  // Whether the token is new, remembering it. May throw std::bad_alloc.
  bool add(std::string_view token) {
    uint64_t key = 0;
    std::memcpy(&key, token.data(), std::min(token.size(), sizeof key));
    if (!insert(slots_, key)) return false;
    if (++used_ * 2 > slots_.size()) grow();
    return true;
  }

 private:
  static constexpr size_t kStart = 1024;

  static bool insert(std::vector<uint64_t>& slots, uint64_t key) {
    const size_t mask = slots.size() - 1;
    for (size_t i = (key * 0x9E3779B97F4A7C15ull) >> 24 & mask;; i = (i + 1) & mask) {
      if (slots[i] == key) return false;
      if (slots[i] == 0) {
        slots[i] = key;
        return true;
      }
    }
  }

  void grow() {
    std::vector<uint64_t> bigger(slots_.size() * 2, 0);
    for (const uint64_t k : slots_) {
      if (k) insert(bigger, k);
    }
    slots_.swap(bigger);
  }

  std::vector<uint64_t> slots_ = std::vector<uint64_t>(kStart, 0);
  size_t used_ = 0;
};

// One per table and connection; a connection tokenizes one text at a time.
struct Tokenizer {
  SeenTokens seen;
};

int tokCreate(void*, const char**, int, Fts5Tokenizer** out) {
  *out = reinterpret_cast<Fts5Tokenizer*>(new (std::nothrow) Tokenizer);
  return *out ? SQLITE_OK : SQLITE_NOMEM;
}

void tokDelete(Fts5Tokenizer* t) { delete reinterpret_cast<Tokenizer*>(t); }

int tokTokenize(Fts5Tokenizer* self, void* ctx, int flags, const char* text, int n,
                int (*token)(void*, int, const char*, int, int, int)) {
  const bool query = (flags & FTS5_TOKENIZE_QUERY) != 0;
  const std::string_view s(text ? text : "", text && n > 0 ? static_cast<size_t>(n) : 0);
  // Offsets are never asked of this table (no highlight, no snippet), and
  // queries are one token each, so a stored text gives each token once.
  SeenTokens* seen = nullptr;
  if (flags == FTS5_TOKENIZE_DOCUMENT) {
    seen = &reinterpret_cast<Tokenizer*>(self)->seen;
    seen->reset();
  }
  int rc = SQLITE_OK;
  try {
    forEachBigram(s, query, [&](size_t start, size_t end) {
      const std::string_view t = s.substr(start, end - start);
      if (seen && !seen->add(t)) return true;
      rc = token(ctx, 0, t.data(), static_cast<int>(t.size()), static_cast<int>(start),
                 static_cast<int>(end));
      return rc == SQLITE_OK;
    });
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
  }
  return rc;
}

}  // namespace

common::Status registerBigramTokenizer(sqlite3* db) {
  fts5_api* api = sql::fts5Api(db);
  if (!api) return common::fail("bigram: no fts5_api");
  fts5_tokenizer tok{tokCreate, tokDelete, tokTokenize};
  if (api->xCreateTokenizer(api, kBigramTokenizer, nullptr, &tok, nullptr) != SQLITE_OK) {
    return common::fail(std::string("bigram: ") + sqlite3_errmsg(db));
  }
  return {};
}

}  // namespace store
