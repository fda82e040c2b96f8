#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/bigram.h"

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

}  // namespace
