/*
 * Checks how text is cut into two-character tokens, then how that cutting and a trigram one behave
 * in SQLite full-text tables when a folding layer sits in front. The first test calls the
 * tokenizer functions directly and compares token text and byte offsets. The second registers both
 * tokenizers on an in-memory database, fills two tables with the same rows and reads matches back
 * through highlight(), so a wrong offset shows up as a misplaced bracket.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "store/bigram.h"
#include "store/fold_tokenizer.h"

namespace {

// Document mode also emits the last character of a run alone, while query mode drops it unless the
// run is a single character. So 采购合同 as a query gives three pairs and no final 同.
TEST(Bigram, Tokens) {
  struct Case {
    const char* text;
    bool query;
    std::vector<std::string> tokens;
  };
  const std::vector<Case> cases{
      {"合同abc发票", false, {"合同", "同", "发票", "票"}},
      {"合同", true, {"合同"}},
      {"采购合同", true, {"采购", "购合", "合同"}},
      {"中", false, {"中"}},
      {"中", true, {"中"}},
      {"a中b", false, {"中"}},
      {"Report 2024: a-b, (ok)!", false, {}},
      {"", false, {}},
      {"ＡＢＣ中文，日本。", false, {"中文", "文", "日本", "本"}},  // full-width forms split runs
      {"价格300元", false, {"价格", "格", "元"}},
      {"𠀀𠀁x𪚥", false, {"𠀀𠀁", "𠀁", "𪚥"}},  // beyond the basic plane
      {"カタカナ", false, {"カタ", "タカ", "カナ", "ナ"}},
      {"ひらがな", true, {"ひら", "らが", "がな"}},
      {"서울 지사", false, {"서울", "울", "지사", "사"}},
      {"人々", false, {"人々", "々"}},
      {"\xff合\xe5同", false, {"合", "同"}},  // invalid bytes end a run
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& t : store::bigramTokens(c.text, c.query)) got.push_back(t.text);
    EXPECT_EQ(got, c.tokens) << c.text << (c.query ? " (query)" : "");
  }
  // Offsets count bytes, not characters: ab takes 0 to 2, 合 2 to 5 and 同 5 to 8, so the pair spans
  // 2 to 8 and the trailing single 5 to 8.
  const auto t = store::bigramTokens("ab合同", false);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].start, 2);
  EXPECT_EQ(t[0].end, 8);
  EXPECT_EQ(t[1].start, 5);
  EXPECT_EQ(t[1].end, 8);

  // A term is one or two characters that could stand in a run. Half-width katakana qualify, but
  // full-width Latin, punctuation, mixed text and three characters do not.
  for (const char* yes : {"合同", "合", "𪚥", "カナ", "서울", "ｶﾀ"}) EXPECT_TRUE(store::isBigramTerm(yes)) << yes;
  for (const char* no : {"", "UI", "3D", "A股", "合同书", "Ａ", "，", "合 "}) {
    EXPECT_FALSE(store::isBigramTerm(no)) << no;
  }
}

// Tables tokenized through the folding layer match a query in either form
// of a text, and mark the document's own characters where they match.
TEST(FoldTokenizer, MatchesEitherFormAndMarksTheOriginal) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  // Both registrations must come before the CREATE statements, which look up fold and bigram by
  // name on this connection.
  ASSERT_TRUE(store::registerBigramTokenizer(db));
  ASSERT_TRUE(store::registerFoldTokenizer(db));
  auto exec = [&](const std::string& sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (err ? err : "");
    sqlite3_free(err);
  };
  exec("CREATE VIRTUAL TABLE t USING fts5(x, tokenize='fold trigram');"
       "CREATE VIRTUAL TABLE b USING fts5(x, tokenize='fold bigram');");
  // Each row needs a different fold: traditional characters, full-width letters, a curly
  // apostrophe with an fi ligature, and a soft hyphen. The last row is the simplified twin of the
  // first.
  const char* rows[] = {"軟件測試報告", "编号 ＡＢＣ１２３ invoice", "it\u2019s \uFB01nance",
                        "soft\u00ADware", "软件测试"};
  for (const char* r : rows) {
    sqlite3_stmt* st = nullptr;
    for (const char* table : {"t", "b"}) {
      sqlite3_prepare_v2(db, (std::string("INSERT INTO ") + table + "(x) VALUES(?)").c_str(), -1, &st, nullptr);
      // SQLITE_STATIC skips the copy, which is fine because the rows are string literals that
      // outlive the statement.
      sqlite3_bind_text(st, 1, r, -1, SQLITE_STATIC);
      EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
      sqlite3_finalize(st);
    }
  }
  // Returns the highlighted text of matching rows in insertion order. A table name cannot be a
  // bound parameter, so it is joined into the SQL.
  auto found = [&](const std::string& table, const std::string& match) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT highlight(" + table + ", 0, '[', ']') FROM " + table + " WHERE " +
                            table + " MATCH ? ORDER BY rowid";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_text(st, 1, match.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
  };
  using V = std::vector<std::string>;
  // Trigram queries need at least three characters, hence 软件测 here and two-character queries only
  // on table b. The inner quotes make each query an FTS5 string.
  EXPECT_EQ(found("t", "\"软件测\""), (V{"[軟件測]試報告", "[软件测]试"}));
  EXPECT_EQ(found("t", "\"軟件測\""), (V{"[軟件測]試報告", "[软件测]试"}));
  EXPECT_EQ(found("t", "\"abc123\""), (V{"编号 [ＡＢＣ１２３] invoice"}));
  EXPECT_EQ(found("t", "\"ＡＢＣ\""), (V{"编号 [ＡＢＣ]１２３ invoice"}));
  EXPECT_EQ(found("t", "\"it's\""), (V{"[it\u2019s] \uFB01nance"}));
  // One ligature character folds to two letters, yet the bracket must open before the whole
  // ligature in the stored text.
  EXPECT_EQ(found("t", "\"finance\""), (V{"it\u2019s [\uFB01nance]"}));
  EXPECT_EQ(found("t", "\"software\""), (V{"[soft\u00ADware]"}));
  EXPECT_EQ(found("b", "\"软件\""), (V{"[軟件]測試報告", "[软件]测试"}));
  EXPECT_EQ(found("b", "\"報告\""), (V{"軟件測試[報告]"}));
  sqlite3_close(db);
}

}  // namespace
