#include <gtest/gtest.h>
#include <re2/re2.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/search/phrase.h"
#include "store/search/query_sql.h"
#include "store/search/regex.h"
#include "store/store.h"
#include "store/synonyms.h"
#include "store_seed.h"
#include "test_util.h"

using testutil::TempDir;

namespace {

// An exact-mode search that must succeed.
std::vector<store::Hit> exactHits(store::Store& st, const std::string& q,
                                  const std::string& scope = "",
                                  const std::vector<std::string>& exts = {},
                                  const std::string& folder = "") {
  store::SearchOpts o;
  o.Mode = store::SearchMode::Exact;
  o.Scope = *store::ParseSearchScope(scope);
  o.Exts = exts;
  o.PathPrefix = folder;
  auto r = st.Search(q, o);
  EXPECT_TRUE(r) << q << ": " << (r ? "" : r.error().message);
  return r ? std::move(*r) : std::vector<store::Hit>{};
}

// Exact phrases in hard-wrapped text: white space of any kind where the
// query has some, a line break between two CJK characters.
TEST(ExactPhrase, FoundAcrossLineBreaksAndMarkedWhereFound) {
  TempDir dir;
  auto st = store::Store::Open(dir.file("index.db"));
  ASSERT_TRUE(st);
  testutil::seed(**st, {
      {"/t/gpl.txt", "you must agree to\n   abide by these terms"},
      {"/t/fox.txt", "the quick brown\nfox jumps over the    lazy dog"},
      {"/t/zh.txt", "这是一个中文跨行测\n试句子，用来检验。"},
      {"/t/zh-spaced.txt", "中文跨行测  试句子"},  // blanks inside a line are not a wrap
      {"/t/tar.txt", "smbtar and -days-start; tar 档案文件管理程序的 GNU 版本"},
      {"/t/pkg.txt", "Additional package suggestions. The package management tools"},
  });
  auto exact = [&](const std::string& q, const std::string& scope = "") {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& h : exactHits(**st, q, scope)) out.emplace_back(h.Path, h.Snippet);
    return out;
  };
  using P = std::vector<std::pair<std::string, std::string>>;
  struct {
    const char* query;
    P want;
  } cases[] = {
      {"we agree to abide by", {}},
      {"agree to abide by", {{"/t/gpl.txt", "you must [agree to abide by] these terms"}}},
      {"brown fox", {{"/t/fox.txt", "the quick [brown fox] jumps over the lazy dog"}}},
      {"over the lazy", {{"/t/fox.txt", "the quick brown fox jumps [over the lazy] dog"}}},
      {"中文跨行测试句子", {{"/t/zh.txt", "这是一个[中文跨行测 试句子]，用来检验。"}}},
      {"文跨行测试句", {{"/t/zh.txt", "这是一个中[文跨行测 试句]子，用来检验。"}}},
      {"tar 档案文件管理程序的 GNU 版本",
       {{"/t/tar.txt", "smbtar and -days-start; [tar 档案文件管理程序的 GNU 版本]"}}},
      {"package management",
       {{"/t/pkg.txt", "...al package suggestions. The [package management] tools"}}},
      {"BROWN FOX", {{"/t/fox.txt", "the quick [brown fox] jumps over the lazy dog"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(exact(c.query), c.want) << c.query;
  // The scope still holds: the wrapped phrase is in the content only.
  EXPECT_EQ(exact("brown fox", "name"), P{});
  EXPECT_EQ(exact("brown fox", "content").size(), 1u);
}

// Chinese words wrapped into pieces too short for the trigram index are
// found through the side index of short terms, in the scope and folders
// asked for; while that index is still being filled they are not.
TEST(ExactPhrase, ShortWrappedPiecesThroughTheSideIndex) {
  TempDir dir;
  auto st = store::Store::Open(dir.file("index.db"));
  ASSERT_TRUE(st);
  testutil::seed(**st, {
      {"/t/a.txt", "这是测试\n句子。"},
      {"/t/b.md", "检验跨行\n  测试的办法"},
      {"/t/c.txt", "测\r\n试句"},
      {"/u/d.txt", "他说测试　\n　句子"},
      {"/t/e.txt", "测试 句子，测试句"},  // blanks inside a line are not a wrap
  });
  auto exact = [&](const std::string& q, const std::string& scope = "",
                   const std::vector<std::string>& exts = {}, const std::string& folder = "") {
    std::vector<std::string> out;
    for (auto& h : exactHits(**st, q, scope, exts, folder)) out.push_back(h.Path);
    std::sort(out.begin(), out.end());
    return out;
  };
  using V = std::vector<std::string>;
  struct {
    const char* query;
    const char* scope;
    V exts;
    const char* folder;
    V want;
  } cases[] = {
      {"测试句子", "", {}, "", {"/t/a.txt", "/u/d.txt"}},
      {"跨行测试", "", {}, "", {"/t/b.md"}},
      {"测试句", "", {}, "", {"/t/a.txt", "/t/c.txt", "/t/e.txt", "/u/d.txt"}},
      {"测试", "", {}, "", {"/t/a.txt", "/t/b.md", "/t/c.txt", "/t/e.txt", "/u/d.txt"}},
      {"测试句子", "name", {}, "", {}},
      {"测试句子", "content", {".txt"}, "/u/", {"/u/d.txt"}},
      {"测试句子", "", {".md"}, "", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exact(c.query, c.scope, c.exts, c.folder), c.want) << c.query << " " << c.scope;
  }
  // Until the side index covers every row, only the trigram index narrows.
  ASSERT_TRUE((*st)->ExecForTesting("UPDATE bigram_fill SET upto=0"));
  EXPECT_EQ(exact("测试句子"), V{});
  EXPECT_EQ(exact("跨行测试"), V{});
}

// The normal mode finds a CJK word wrapped across a line break, as the
// exact mode does, in each scope, with every other word as well; files
// with the words as typed come first, and the snippet marks the wrapped word.
TEST(NormalMode, WrappedWordsAreFound) {
  TempDir dir;
  auto st = store::Store::Open(dir.file("index.db"));
  ASSERT_TRUE(st);
  testutil::seed(**st, {
      {"/t/wrapped.txt", "中文跨行测\n试句子 invoice"},
      {"/t/typed.txt", "跨行测试 invoice 句子"},
      {"/t/short.txt", "这是测\r\n  试。"},
      {"/t/spaced.txt", "跨行测  试"},  // blanks inside a line are not a wrap
      {"/t/测试.txt", "名字里有"},
  });
  auto normal = [&](const std::string& q, const std::string& scope = "") {
    store::SearchOpts o;
    o.Scope = *store::ParseSearchScope(scope);
    auto r = (*st)->Search(q, o);
    EXPECT_TRUE(r) << q << ": " << (r ? "" : r.error().message);
    std::vector<std::string> out;
    if (r) {
      for (auto& h : *r) out.push_back(h.Path);
    }
    return out;
  };
  using V = std::vector<std::string>;
  struct {
    const char* query;
    const char* scope;
    V want;  // in order: the name, then as typed, then wrapped
  } cases[] = {
      {"跨行测试", "", {"/t/typed.txt", "/t/wrapped.txt"}},
      {"跨行测试", "content", {"/t/typed.txt", "/t/wrapped.txt"}},
      {"跨行测试", "name", {}},
      {"测试", "", {"/t/测试.txt", "/t/typed.txt", "/t/wrapped.txt", "/t/short.txt"}},
      {"测试", "name", {"/t/测试.txt"}},
      {"跨行测试 invoice", "", {"/t/typed.txt", "/t/wrapped.txt"}},
      {"跨行测试 句子", "", {"/t/typed.txt", "/t/wrapped.txt"}},
      {"测试 missing", "", {}},
      {"invoice 句子", "", {"/t/typed.txt", "/t/wrapped.txt"}},
  };
  for (const auto& c : cases) EXPECT_EQ(normal(c.query, c.scope), c.want) << c.query << " " << c.scope;

  store::SearchOpts o;
  auto r = (*st)->Search("跨行测试", o);
  ASSERT_TRUE(r && r->size() == 2u);
  EXPECT_EQ((*r)[1].Snippet, "中文[跨行测 试]句子 invoice");
}

// The index narrows wrapped phrases to the files that could hold them; the
// pattern decides. Over a corpus with every kind of wrap, the search finds
// exactly the files the pattern finds in a scan of them all.
TEST(ExactPhrase, SameFilesAsAScanWithThePattern) {
  TempDir dir;
  auto st = store::Store::Open(dir.file("index.db"));
  ASSERT_TRUE(st);
  const std::vector<std::string> words{"brown", "fox", "over", "the", "lazy", "a", "by",
                                       "OVER", "x", "测试", "句子", "中文跨行", "文", "档案文件"};
  const std::vector<std::string> gaps{" ", " ", " ", "  ", "\n", " \n  ", "\t", "\r\n",
                                      "\u3000", "\u00a0", "\u2003", " \u3000"};
  const std::vector<std::string> wraps{"", "", "", "\n", "  \n", "\r\n\u3000", "\n\t"};
  std::mt19937 rng(17);
  auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  auto isCjk = [](const std::string& w) { return static_cast<unsigned char>(w[0]) >= 0xE0; };
  // Each text as stored, and as typed: words with one blank between
  // Latin ones and none between CJK ones.
  std::vector<testutil::Doc> docs;
  std::vector<std::vector<std::string>> typed;
  for (int d = 0; d < 80; ++d) {
    std::string text;
    std::vector<std::string> ws;
    // Between CJK characters, a line break at most once in a run of them,
    // as hard-wrapped text has it.
    bool wrapped = false;
    auto wrap = [&] {
      std::string w = wrapped ? "" : pick(wraps);
      wrapped = wrapped || !w.empty();
      return w;
    };
    for (int i = 0, n = 3 + static_cast<int>(rng() % 8); i < n; ++i) {
      const std::string w = pick(words);
      if (!ws.empty() && isCjk(ws.back()) && isCjk(w)) {
        text += wrap();
      } else if (!ws.empty()) {
        text += pick(gaps);
        wrapped = false;
      }
      for (size_t k = 0; k < w.size(); k += isCjk(w) ? 3 : w.size()) {
        if (k > 0) text += wrap();
        text += w.substr(k, isCjk(w) ? 3 : w.size());
      }
      ws.push_back(w);
    }
    docs.push_back({"/c/" + std::to_string(d) + (d % 3 ? ".txt" : ".md"), text});
    typed.push_back(ws);
  }
  testutil::seed(**st, docs);
  std::vector<std::string> queries{"测\n试", "brown  fox", "a  by", "文跨行", "试句",
                                   "行档案", "x 测试", "测试 a", "by 文 x"};
  for (int i = 0; i < 150; ++i) {
    const auto& ws = typed[rng() % typed.size()];
    const size_t from = rng() % ws.size(), to = std::min(ws.size(), from + 1 + rng() % 3);
    std::string q;
    for (size_t k = from; k < to; ++k) {
      if (k > from && !(isCjk(ws[k - 1]) && isCjk(ws[k]))) q += ' ';
      q += ws[k];
    }
    queries.push_back(q);
  }
  for (const auto& q : queries) {
    // Short Latin words alone are beyond the indexes; such phrases are
    // found only as typed.
    bool narrows = false;
    for (const auto& w : store::splitFields(q)) narrows = narrows || w.size() >= 3;
    if (!narrows) continue;
    const auto re = store::CompileRegex(store::buildPhraseQuery(q, store::SearchScope::All).pattern, nullptr);
    ASSERT_TRUE(re) << q;
    for (const bool md : {false, true}) {
      store::SearchOpts o;
      o.Mode = store::SearchMode::Exact;
      o.Scope = store::SearchScope::Content;
      if (md) o.Exts = {".md"};
      auto r = (*st)->Search(q, o);
      ASSERT_TRUE(r) << q << ": " << r.error().message;
      std::set<std::string> got, want;
      for (const auto& h : *r) got.insert(h.Path);
      for (const auto& doc : docs) {
        if ((!md || doc.path.ends_with(".md")) && RE2::PartialMatch(doc.content, *re)) {
          want.insert(doc.path);
        }
      }
      EXPECT_EQ(got, want) << q << (md ? " in .md" : "");
    }
  }
}

// A wrapped phrase differs from the typed one in some white space: only
// files with white space other than the query's own beside its words are
// read. Where a word is too short to tell, any file near the words is.
TEST(ExactPhrase, CandidatesNeedOtherWhiteSpace) {
  struct {
    const char* query;
    const char* trigram;  // among the candidates' terms, or none
  } cases[] = {
      {"brown fox", "\"wn\n\""},
      {"brown fox", "\"n \t\""},
      {"中文跨行测试", "\"中文\n\""},
      {"a fox", "\"\tfo\""},
      {"a b", nullptr},
      {"over the  lazy", nullptr},
  };
  for (const auto& c : cases) {
    const auto q = store::buildPhraseQuery(c.query, store::SearchScope::All);
    const bool has = q.otherSpace.find(c.trigram ? c.trigram : "\"") != std::string::npos;
    EXPECT_EQ(has, c.trigram != nullptr) << c.query << ": " << q.otherSpace;
  }
}

TEST(FtsPhrase, QuotesAndScopes) {
  EXPECT_EQ(store::ftsPhrase("a\"b", store::SearchScope::All), "\"a\"\"b\"");
  EXPECT_EQ(store::ftsPhrase("x", store::SearchScope::Name), "name : \"x\"");
  EXPECT_EQ(store::ftsPhrase("x", store::SearchScope::Content), "content : \"x\"");
  EXPECT_EQ(store::likeEscape("a\\b%c_d"), "a\\\\b\\%c\\_d");
}

}  // namespace
