// Filling a store for a test through its public writer, and reading it
// back on a second connection, which sees only what is committed.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store/bigram.h"
#include "store/fold_tokenizer.h"
#include "store/sqlite.h"
#include "store/store.h"
#include "store/writer.h"

namespace testutil {

struct Doc {
  std::string path, content;
  int64_t mtime = 1;
  int64_t size = 1;
};

// Writes docs in one transaction.
inline void seed(store::Store& s, const std::vector<Doc>& docs) {
  auto w = store::Writer::Begin(s.database());
  ASSERT_TRUE(w) << w.error().message;
  for (const auto& d : docs) {
    auto st = w->Upsert(d.path, d.content, d.mtime, d.size);
    ASSERT_TRUE(st) << d.path << ": " << st.error().message;
  }
  auto st = w->Commit();
  ASSERT_TRUE(st) << st.error().message;
}

// The first column of the first row of sql with text parameters; -1 when
// there is no row. A statement's failure comes back as its message.
inline common::Result<int64_t> queryInt(const std::string& dbPath, const std::string& sql,
                                        const std::vector<std::string>& params = {}) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  (void)store::registerBigramTokenizer(db);  // to read the side index
  (void)store::registerFoldTokenizer(db);    // and the folding tables
  common::Result<int64_t> out = -1;
  {
    auto st = store::sql::Stmt::prepare(db, sql);
    if (!st) {
      out = std::unexpected(st.error());
    } else {
      for (size_t i = 0; i < params.size(); ++i) st->bind(static_cast<int>(i) + 1, params[i]);
      auto row = st->step();
      if (!row) {
        out = std::unexpected(row.error());
      } else if (*row) {
        out = st->int64(0);
      }
    }
  }
  sqlite3_close(db);
  return out;
}

// Both full-text tables agree with the rows of files: FTS5's own check,
// which with rank 1 compares against the external content.
inline void expectIndexesInStep(const std::string& dbPath) {
  for (const char* t : {"fts", "bigrams"}) {
    auto r = queryInt(dbPath, std::string("INSERT INTO ") + t + "(" + t +
                                  ", rank) VALUES('integrity-check', 1)");
    EXPECT_TRUE(r) << t << ": " << r.error().message;
  }
}

}  // namespace testutil
