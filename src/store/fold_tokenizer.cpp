#include "store/fold_tokenizer.h"

#include <new>
#include <string>
#include <string_view>

#include "common/fold.h"
#include "store/sqlite.h"

namespace store {
namespace {

// One per table and connection: the wrapped tokenizer's instance.
struct FoldTokenizer {
  fts5_tokenizer inner{};
  Fts5Tokenizer* innerTok = nullptr;
  ~FoldTokenizer() {
    if (innerTok) inner.xDelete(innerTok);
  }
};

int foldCreate(void* ctx, const char** args, int nArgs, Fts5Tokenizer** out) {
  *out = nullptr;
  auto* api = static_cast<fts5_api*>(ctx);
  if (nArgs < 1) return SQLITE_ERROR;  // the tokenizer to wrap is named
  void* innerCtx = nullptr;
  auto* t = new (std::nothrow) FoldTokenizer;
  if (!t) return SQLITE_NOMEM;
  int rc = api->xFindTokenizer(api, args[0], &innerCtx, &t->inner);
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
  if (api->xCreateTokenizer(api, kFoldTokenizer, api, &tok, nullptr) != SQLITE_OK) {
    return common::fail(std::string("fold: ") + sqlite3_errmsg(db));
  }
  return {};
}

}  // namespace store
