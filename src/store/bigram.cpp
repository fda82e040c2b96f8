#include "store/bigram.h"

#include <sqlite3.h>

#include "common/utf8.h"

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

std::vector<BigramToken> bigramTokens(std::string_view text, bool query) {
  std::vector<BigramToken> out;
  // Start and end of the previous character of the current run; none when
  // the run is empty.
  size_t prevStart = 0, prevEnd = 0, runLength = 0;
  auto endRun = [&] {
    if (runLength == 1 || (runLength > 1 && !query)) {
      out.push_back({std::string(text.substr(prevStart, prevEnd - prevStart)),
                     static_cast<int>(prevStart), static_cast<int>(prevEnd)});
    }
    runLength = 0;
  };
  for (size_t i = 0; i < text.size();) {
    const auto d = common::decodeAt(text, i);
    if (d.valid && isBigramChar(d.cp)) {
      if (runLength > 0) {
        out.push_back({std::string(text.substr(prevStart, i + d.len - prevStart)),
                       static_cast<int>(prevStart), static_cast<int>(i + d.len)});
      }
      prevStart = i;
      prevEnd = i + d.len;
      ++runLength;
    } else {
      endRun();
    }
    i += d.len;
  }
  endRun();
  return out;
}

namespace {

// The tokenizer keeps no state; FTS5 still wants a distinct handle.
int tokCreate(void*, const char**, int, Fts5Tokenizer** out) {
  *out = reinterpret_cast<Fts5Tokenizer*>(new char);
  return SQLITE_OK;
}

void tokDelete(Fts5Tokenizer* t) { delete reinterpret_cast<char*>(t); }

int tokTokenize(Fts5Tokenizer*, void* ctx, int flags, const char* text, int n,
                int (*token)(void*, int, const char*, int, int, int)) {
  const bool query = (flags & FTS5_TOKENIZE_QUERY) != 0;
  const std::string_view s(text ? text : "", text ? static_cast<size_t>(n) : 0);
  for (const auto& t : bigramTokens(s, query)) {
    const int rc = token(ctx, 0, t.text.data(), static_cast<int>(t.text.size()), t.start, t.end);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

}  // namespace

common::Status registerBigramTokenizer(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) != SQLITE_OK) {
    return common::fail(std::string("bigram: ") + sqlite3_errmsg(db));
  }
  sqlite3_bind_pointer(st, 1, &api, "fts5_api_ptr", nullptr);
  sqlite3_step(st);
  sqlite3_finalize(st);
  if (!api || api->iVersion < 2) return common::fail("bigram: no fts5_api");
  fts5_tokenizer tok{tokCreate, tokDelete, tokTokenize};
  if (api->xCreateTokenizer(api, kBigramTokenizer, nullptr, &tok, nullptr) != SQLITE_OK) {
    return common::fail(std::string("bigram: ") + sqlite3_errmsg(db));
  }
  return {};
}

}  // namespace store
