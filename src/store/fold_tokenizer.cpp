#include "store/fold_tokenizer.h"

#include <new>
#include <string>
#include <string_view>

#include "common/fold.h"
#include "store/sqlite.h"

namespace store {
namespace {

// One per connection, shared by its tables: the last long text folded for
// an insert and its folding. A row's text goes to the trigram table and
// then to the side index; it is folded once. A connection is used by one
// thread at a time, so the cache needs no lock.
struct FoldShared {
  fts5_api* api = nullptr;
  std::string in, out;
  // Names and short texts are folded again: caching them would push the
  // content out between the two tables.
  static constexpr size_t kMinCached = 1024;
  static constexpr size_t kMaxCached = size_t{8} << 20;
};

// One per table and connection: the wrapped tokenizer's instance.
struct FoldTokenizer {
  FoldShared* shared = nullptr;
  fts5_tokenizer inner{};
  Fts5Tokenizer* innerTok = nullptr;
  ~FoldTokenizer() {
    if (innerTok) inner.xDelete(innerTok);
  }
};

int foldCreate(void* ctx, const char** args, int nArgs, Fts5Tokenizer** out) {
  *out = nullptr;
  auto* shared = static_cast<FoldShared*>(ctx);
  if (nArgs < 1) return SQLITE_ERROR;  // the tokenizer to wrap is named
  void* innerCtx = nullptr;
  auto* t = new (std::nothrow) FoldTokenizer;
  if (!t) return SQLITE_NOMEM;
  t->shared = shared;
  int rc = shared->api->xFindTokenizer(shared->api, args[0], &innerCtx, &t->inner);
  if (rc == SQLITE_OK) rc = t->inner.xCreate(innerCtx, args + 1, nArgs - 1, &t->innerTok);
  if (rc != SQLITE_OK) {
    delete t;
    return rc;
  }
  *out = reinterpret_cast<Fts5Tokenizer*>(t);
  return SQLITE_OK;
}

void foldDelete(Fts5Tokenizer* t) { delete reinterpret_cast<FoldTokenizer*>(t); }

struct Shim {
  void* ctx;
  int (*token)(void*, int, const char*, int, int, int);
  const common::FoldedText* folded;
};

// The wrapped tokenizer's token, its offsets moved back to the original.
int shimToken(void* p, int flags, const char* text, int n, int start, int end) {
  const auto* s = static_cast<const Shim*>(p);
  const size_t size = s->folded->text.size();
  const auto at = [&](int i) {
    const size_t k = i < 0 ? 0 : static_cast<size_t>(i) > size ? size : static_cast<size_t>(i);
    return static_cast<int>(s->folded->originOf(k));
  };
  return s->token(s->ctx, flags, text, n, at(start), at(end));
}

int foldTokenize(Fts5Tokenizer* self, void* ctx, int flags, const char* text, int n,
                 int (*token)(void*, int, const char*, int, int, int)) {
  auto* t = reinterpret_cast<FoldTokenizer*>(self);
  const std::string_view s(text ? text : "", text && n > 0 ? static_cast<size_t>(n) : 0);
  try {
    if (!(flags & FTS5_TOKENIZE_AUX)) {
      // Inserting, deleting or querying: the engine uses the tokens alone,
      // not their offsets, so the text is folded without them.
      FoldShared& c = *t->shared;
      const bool cacheable = s.size() >= FoldShared::kMinCached && s.size() <= FoldShared::kMaxCached;
      std::string folded;
      const std::string* use = &folded;
      if (cacheable && c.in == s) {
        use = &c.out;
      } else {
        folded = common::foldText(s);
        if (cacheable) {
          c.in.assign(s);
          c.out = folded;
          use = &c.out;
        }
      }
      if (*use == s) return t->inner.xTokenize(t->innerTok, ctx, flags, text, n, token);
      return t->inner.xTokenize(t->innerTok, ctx, flags, use->data(), static_cast<int>(use->size()),
                                token);
    }
    // For highlight() and snippet(): offsets in the document's own text.
    const common::FoldedText folded = common::foldWithOrigin(s);
    if (folded.origin.empty()) return t->inner.xTokenize(t->innerTok, ctx, flags, text, n, token);
    Shim shim{ctx, token, &folded};
    return t->inner.xTokenize(t->innerTok, &shim, flags, folded.text.data(),
                              static_cast<int>(folded.text.size()), shimToken);
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
  }
}

}  // namespace

common::Status registerFoldTokenizer(sqlite3* db) {
  fts5_api* api = sql::fts5Api(db);
  if (!api) return common::fail("fold: no fts5_api");
  fts5_tokenizer tok{foldCreate, foldDelete, foldTokenize};
  auto* shared = new (std::nothrow) FoldShared;
  if (!shared) return common::fail("fold: out of memory");
  shared->api = api;
  // Once registered, SQLite owns it and deletes it with the connection.
  if (api->xCreateTokenizer(api, kFoldTokenizer, shared, &tok,
                            [](void* p) { delete static_cast<FoldShared*>(p); }) != SQLITE_OK) {
    delete shared;
    return common::fail(std::string("fold: ") + sqlite3_errmsg(db));
  }
  return {};
}

}  // namespace store
