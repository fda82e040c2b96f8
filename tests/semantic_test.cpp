/*
 * Pins how text becomes vectors and scores in the semantic store, and how search terms gain
 * synonyms. The tests follow the data: text turns into weighted grams, the grams are hashed into a
 * sparse unit vector, a file's chunk vectors are packed into a blob, and a dense query vector is
 * scored against that blob. Expected values are written out or recomputed slowly from gramWeights.
 * The tests share no state; only the synonym file rules need a temporary folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "store/semantic.h"
#include "store/synonyms.h"
#include "test_util.h"

using testutil::TempDir;

namespace {

// Weights of equal grams add up: "ab" gets 1.1 as a whole word plus 0.6 as its own only letter
// pair, giving 1.7, and "AB ab" doubles that to 3.4 once case is folded.
TEST(Semantic, GramWeights) {
  using W = std::unordered_map<std::string, double>;
  struct Case {
    std::string text;
    W want;
  };
  const Case cases[] = {
      {"Invoice 2024",
       {{"invoice", 1.1}, {"in", 0.6}, {"nv", 0.6}, {"vo", 0.6}, {"oi", 0.6}, {"ic", 0.6},
        {"ce", 0.6}, {"2024", 1.1}, {"20", 0.6}, {"02", 0.6}, {"24", 0.6}}},
      {"刹车片 a 报价单x",
       {{"刹车", 0.85}, {"车片", 0.85}, {"报价", 0.85}, {"价单", 0.85}, {"刹车片", 1.0},
        {"报价单", 1.0}}},
      {"车", {{"车", 0.5}}},
      {"刹车", {{"刹车", 0.85}}},
      {"ab", {{"ab", 1.7}}},
      {"a 1 . ,", {}},
      {"AB ab", {{"ab", 3.4}}},
  };
  for (const auto& c : cases) {
    auto got = store::gramWeights(c.text);
    // The size is compared first because got[g] below inserts a zero for a missing gram, and extra
    // grams would otherwise go unseen.
    ASSERT_EQ(got.size(), c.want.size()) << c.text;
    for (const auto& [g, w] : c.want) EXPECT_NEAR(got[g], w, 1e-9) << c.text << " / " << g;
  }
}

TEST(Semantic, VectorsAreUnitLengthAndBounded) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "word" + std::to_string(i) + " 文字" + std::to_string(i);
  auto v = store::vectorize(text);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->size(), store::kVecKeep);
  double n = 0;
  for (auto& [d, w] : *v) {
    EXPECT_LT(d, store::kVecDims);
    n += double(w) * w;
  }
  EXPECT_NEAR(n, 1.0, 1e-5);
  EXPECT_FALSE(store::vectorize("a , ."));
}

// The vector is the grams' weights hashed to dimensions (1 + log of each
// gram's weight), the heaviest kVecKeep kept, ties to the lower dimension,
// unit length: computed here the slow way from gramWeights, for texts that
// repeat grams, mix scripts and carry invalid bytes, and for one file's
// chunks in a row (the fast path reuses its table between them).
TEST(Semantic, VectorIsTheHashedGramWeights) {
  auto reference = [](std::string_view text) {
    std::map<uint32_t, double> dims;
    for (const auto& [g, w] : store::gramWeights(text)) {
      uint32_t h = 2166136261u;
      // unsigned char keeps bytes of 0x80 and up from being sign-extended, which would change the
      // hash of Chinese grams.
      for (unsigned char c : g) h = (h ^ c) * 16777619u;
      // The mask reaches every dimension only while kVecDims is a power of two. Grams that collide
      // add their values; a weight of 1.7 brings 1 + ln 1.7, about 1.53.
      dims[h & (store::kVecDims - 1)] += 1.0 + std::log(w);
    }
    std::vector<std::pair<double, uint32_t>> ranked;
    // Negated, so that one ascending sort puts the heaviest first and, among equals, the lower
    // dimension.
    for (const auto& [d, v] : dims) ranked.push_back({-v, d});
    std::sort(ranked.begin(), ranked.end());
    if (ranked.size() > store::kVecKeep) ranked.resize(store::kVecKeep);
    double norm = 0;
    for (const auto& [v, d] : ranked) norm += v * v;
    std::map<uint32_t, float> out;
    for (const auto& [v, d] : ranked) out[d] = static_cast<float>(-v / std::sqrt(norm));
    return out;
  };
  std::string longText;
  for (int i = 0; i < 400; ++i) longText += "报价单" + std::to_string(i % 37) + " Invoice 軟件 ";
  const std::string texts[] = {"Invoice 2024 invoice INVOICE", "刹车片 a 报价单x 刹车片刹车", longText,
                               std::string("ab\xff\xfe cd 字\x80字"), "车"};
  for (const auto& t : texts) {
    auto v = store::vectorize(t);
    ASSERT_TRUE(v) << t;
    const auto want = reference(t);
    ASSERT_EQ(v->size(), want.size()) << t;
    // A missing dimension reads as -1 and so fails, since the expected weights are positive.
    for (const auto& [d, w] : want) EXPECT_NEAR(v->count(d) ? v->at(d) : -1.0f, w, 1e-6) << t;
  }
  // ASCII, so chunk k is bytes [900k, 900k + 900); with no name the first
  // chunk's grams are its own.
  std::string ascii;
  for (int i = 0; ascii.size() < 3000; ++i) ascii += "w" + std::to_string(i * 7919 % 613) + " ";
  const auto chunks = store::fileVectors("", ascii);
  // The text stops at 3000 to 3004 bytes: three full chunks of 900 and a shorter fourth.
  ASSERT_EQ(chunks.size(), 4u);
  for (size_t k = 0; k < chunks.size(); ++k) {
    EXPECT_EQ(chunks[k], *store::vectorize(ascii.substr(k * store::kChunkChars, store::kChunkChars)))
        << k;
  }
}

TEST(Semantic, ChunksKeptForLongFiles) {
  // Ten indices spread from first to last, matching i * 22 / 9 rounded down: i = 2 gives 4 and i =
  // 9 gives 22.
  EXPECT_EQ(store::keptChunks(23),
            (std::vector<size_t>{0, 2, 4, 7, 9, 12, 14, 17, 19, 22}));
  EXPECT_EQ(store::keptChunks(3), (std::vector<size_t>{0, 1, 2}));
  std::string content;
  for (int i = 0; i < 20000; ++i) content += (i % 7 == 0) ? " " : (i % 2 ? "字" : "x");
  auto vecs = store::fileVectors("a.txt", content);
  EXPECT_EQ(vecs.size(), 10u);
  // No grams anywhere: no vector; the name alone as the last resort.
  EXPECT_TRUE(store::fileVectors("", "").empty());
  EXPECT_EQ(store::fileVectors("报告", ". . .").size(), 1u);
}

TEST(Semantic, BlobLayoutAndTruncation) {
  store::SparseVec a{{300, 0.6f}, {5, 0.8f}};
  store::SparseVec b{{7, 1.0f}};
  std::string blob = store::encodeVecs({a, b});
  // One byte counts the vectors; each vector then has its own count byte and 6 bytes per entry, 2
  // of them the dimension: 1 + 13 + 7 = 21.
  ASSERT_EQ(blob.size(), 1u + (1 + 12) + (1 + 6));
  EXPECT_EQ(blob[0], 2);
  EXPECT_EQ(blob[1], 2);
  EXPECT_EQ(static_cast<unsigned char>(blob[2]), 5);  // ascending dimensions, little-endian
  EXPECT_EQ(static_cast<unsigned char>(blob[8]), 300 & 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(blob[9]), 300 >> 8);
  auto back = store::decodeVecs(blob);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0], a);
  EXPECT_EQ(back[1], b);
  // Cut inside the second vector's entry: only the first survives.
  EXPECT_EQ(store::decodeVecs(blob.substr(0, blob.size() - 2)).size(), 1u);
  EXPECT_TRUE(store::decodeVecs("").empty());
  EXPECT_EQ(store::encodeVecs({}), std::string(1, '\0'));
  EXPECT_TRUE(store::decodeVecs(std::string(1, '\x05')).empty());
}

TEST(Semantic, ScoreIsBestPlusSecond) {
  std::vector<float> q(store::kVecDims, 0.0f);
  q[5] = 1.0f;
  store::SparseVec one{{5, 0.5f}}, two{{5, 0.25f}}, none{{9, 1.0f}};
  EXPECT_NEAR(store::scoreVecs(q, store::encodeVecs({one})), 0.8 * 0.5, 1e-9);
  // The best product is 0.5 and the second 0.25, wherever they stand in the blob: 0.4 + 0.05 =
  // 0.45. With one vector, as above, the second part is 0.
  EXPECT_NEAR(store::scoreVecs(q, store::encodeVecs({two, one, none})), 0.8 * 0.5 + 0.2 * 0.25,
              1e-9);
  EXPECT_EQ(store::scoreVecs(q, store::encodeVecs({})), 0.0);
}

TEST(Semantic, FoldedTextMeetsPlainQuery) {
  auto dense = [](std::string_view q) {
    std::vector<float> out(store::kVecDims, 0.0f);
    if (auto v = store::vectorize(q)) {
      for (const auto& [d, w] : *v) out[d] = w;
    }
    return out;
  };
  struct Case {
    const char* query;
    const char* content;
  } cases[] = {
      {"软件开发", "本公司軟件開發項目的進度報告，附錄為數據庫設計說明。"},
      {"invoice", "ＩＮＶＯＩＣＥ　ＮＯ．２０２４ 付款期限三十天"},
  };
  for (const auto& c : cases) {
    const std::string blob = store::encodeVecs(store::fileVectors("x.txt", c.content));
    EXPECT_GE(store::scoreVecs(dense(c.query), blob), store::kMinScore) << c.query;
  }
}

TEST(Synonyms, ExpandTerms) {
  using V = std::vector<std::string>;
  // The term itself comes first and repeats are dropped. Synonyms appear even when no groups are
  // passed in.
  EXPECT_EQ(store::expandTerms("刹车", {}), (V{"刹车", "刹车片", "制动片", "刹车皮"}));
  EXPECT_EQ(store::expandTerms("发货单", {}), (V{"发货单", "发货", "出货", "出库", "发运"}));
  EXPECT_EQ(store::expandTerms("x x", {}), (V{"x"}));
  EXPECT_EQ(store::expandTerms("  ", {}), V{});
  EXPECT_EQ(store::expandTerms("laptop", {{"notebook", "laptop"}}), (V{"laptop", "notebook"}));
}

TEST(Synonyms, FileRules) {
  TempDir d;
  std::string p = d.write("synonyms.txt",
                          "\xEF\xBB\xBF" "甲,乙\r\n"
                          "# 注释,不是,组\n"
                          "\n"
                          "笔记本电脑 = 手提电脑\n"
                          "单独\n"
                          "a b\n"
                          "丙，丁、戊,,\n");
  auto g = store::loadSynonymFile(p);
  // The comment, the blank line, the single term and "a b" give no group; a space does not
  // separate terms.
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0], (std::vector<std::string>{"\xEF\xBB\xBF" "甲", "乙"}));  // the BOM stays
  EXPECT_EQ(g[1], (std::vector<std::string>{"笔记本电脑", "手提电脑"}));
  EXPECT_EQ(g[2], (std::vector<std::string>{"丙", "丁", "戊"}));
  EXPECT_TRUE(store::loadSynonymFile(d.file("missing.txt")).empty());
}

}  // namespace
