#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utf8.h"
#include "store/bigram.h"
#include "cjk_corpus.h"

namespace {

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
  const auto t = store::bigramTokens("ab合同", false);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].start, 2);
  EXPECT_EQ(t[0].end, 8);
  EXPECT_EQ(t[1].start, 5);
  EXPECT_EQ(t[1].end, 8);

  for (const char* yes : {"合同", "合", "𪚥", "カナ", "서울", "ｶﾀ"}) EXPECT_TRUE(store::isBigramTerm(yes)) << yes;
  for (const char* no : {"", "UI", "3D", "A股", "合同书", "Ａ", "，", "合 "}) {
    EXPECT_FALSE(store::isBigramTerm(no)) << no;
  }
}

// Short CJK terms answered by the side index give exactly what the
// substring scan gives, over real Chinese, Japanese and Korean lines.
TEST_F(ShortTermEquality, SameHitsAsTheScan) {
  std::vector<std::string> queries{"合同", "发票", "工资", "报告", "盘点", "合", "同", "々",
                                   "人人", "𠀀𠀁", "𪚥", "見積", "の", "서울", "계", "ｶﾀ",
                                   "ﾅ", "鑫淼", "淼", "合同 发票", "合同 HT-2024", "同 供应商",
                                   "UI 设计", "A股", "发 票", "价 格 单"};
  // Every pair and every character of a few lines, too.
  for (size_t l : {0u, 10u, 28u, 30u, 32u}) {
    const std::string& line = lines_[l];
    std::vector<std::string> chars;
    for (size_t i = 0; i < line.size(); i += common::decodeAt(line, i).len) {
      chars.push_back(line.substr(i, common::decodeAt(line, i).len));
    }
    for (size_t i = 0; i < chars.size(); ++i) {
      if (store::isBigramTerm(chars[i])) queries.push_back(chars[i]);
      if (i + 1 < chars.size() && store::isBigramTerm(chars[i] + chars[i + 1])) {
        queries.push_back(chars[i] + chars[i + 1]);
      }
    }
  }
  std::vector<store::SearchOpts> variants;
  for (auto mode : {store::SearchMode::Normal, store::SearchMode::Exact}) {
    for (const char* scope : {"", "name", "content"}) {
      store::SearchOpts o;
      o.Mode = mode;
      o.Scope = *store::ParseSearchScope(scope);
      variants.push_back(o);
    }
  }
  store::SearchOpts filtered;
  filtered.Exts = {".txt", ".md"};
  filtered.PathPrefix = "/zh/a/";
  variants.push_back(filtered);
  store::SearchOpts few;
  few.Limit = 3;
  variants.push_back(few);

  std::vector<std::vector<std::string>> indexed;
  size_t nonEmpty = 0;
  for (const auto& q : queries) {
    for (const auto& o : variants) {
      indexed.push_back(run(q, o));
      nonEmpty += !indexed.back().empty();
    }
  }
  EXPECT_GT(nonEmpty, indexed.size() / 2);
  // The scan, as before the side index: it is not marked complete.
  ASSERT_TRUE(st_->ExecForTesting("UPDATE bigram_fill SET upto=0"));
  size_t k = 0;
  for (const auto& q : queries) {
    for (const auto& o : variants) {
      EXPECT_EQ(run(q, o), indexed[k]) << q << " scope=" << store::SearchScopeName(o.Scope) << " mode="
                                       << static_cast<int>(o.Mode) << " limit=" << o.Limit;
      ++k;
    }
  }
}

}  // namespace
