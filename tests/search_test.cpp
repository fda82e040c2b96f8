#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <atomic>
#include <random>
#include <thread>

#include "common/utf8.h"
#include "store/bigram.h"
#include "store/fts_terms.h"
#include "store/phrase.h"
#include "store/regex.h"
#include "store/search.h"
#include "store/semantic.h"
#include "store/snippet.h"
#include "store/store.h"
#include "store/synonyms.h"
#include "store/topup.h"
#include "store_seed.h"
#include "test_util.h"

using testutil::TempDir;

namespace {

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = store::Store::Open(dir_.file("index.db"));
    ASSERT_TRUE(s);
    st_ = std::move(*s);
    add({
        {"/d/合同/采购合同.docx", "甲方与乙方签订采购合同，价格 300 元。"},
        {"/d/notes/Report 2024.txt", "Quarterly report: revenue grew. He said \"ok\" *now*: a-b"},
        {"/d/old_docs/x.pdf", "invoice number 12345 for client"},
        {"/d/oldXdocs/y.pdf", "invoice number 67890 for client"},
        {"/d/100%/z.txt", "percent folder text here"},
        {"/d/misc/brakes.md", "刹车片 报价单 客户 王先生"},
        {"/d/misc/name-only-invoice.txt", "nothing relevant"},
    });
  }
  void add(const std::vector<testutil::Doc>& docs) { testutil::seed(*st_, docs); }
  std::vector<std::string> paths(const std::string& q, store::SearchOpts o = {}) {
    auto r = st_->Search(q, o);
    EXPECT_TRUE(r) << q << ": " << (r ? "" : r.error().message);
    std::vector<std::string> out;
    if (r) {
      for (auto& h : *r) out.push_back(h.Path);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  store::SearchOpts mode(store::SearchMode m, const std::string& scope = "") {
    store::SearchOpts o;
    o.Mode = m;
    o.Scope = scope;
    return o;
  }

  TempDir dir_;
  std::unique_ptr<store::Store> st_;
};

using V = std::vector<std::string>;

TEST_F(SearchTest, NormalModeTermsAndLiterals) {
  EXPECT_EQ(paths("invoice client"), (V{"/d/oldXdocs/y.pdf", "/d/old_docs/x.pdf"}));
  EXPECT_EQ(paths("invoice 12345"), (V{"/d/old_docs/x.pdf"}));
  EXPECT_EQ(paths("REPORT"), (V{"/d/notes/Report 2024.txt"}));
  // Quotes, asterisks, colons and minus signs are literal.
  EXPECT_EQ(paths("\"ok\""), (V{"/d/notes/Report 2024.txt"}));
  EXPECT_EQ(paths("*now*:"), (V{"/d/notes/Report 2024.txt"}));
  EXPECT_EQ(paths("report: a-b"), (V{"/d/notes/Report 2024.txt"}));
  EXPECT_EQ(paths("   "), V{});
}

TEST_F(SearchTest, ShortTermsFoundAsSubstrings) {
  // Two-character Chinese words, alone and with longer terms, in every scope.
  EXPECT_EQ(paths("合同"), (V{"/d/合同/采购合同.docx"}));
  EXPECT_EQ(paths("价格"), (V{"/d/合同/采购合同.docx"}));
  EXPECT_EQ(paths("合同 300"), (V{"/d/合同/采购合同.docx"}));
  EXPECT_EQ(paths("价格 client"), V{});
  EXPECT_EQ(paths("客户 报价单"), (V{"/d/misc/brakes.md"}));
  EXPECT_EQ(paths("甲方", mode(store::SearchMode::Normal, "name")), V{});
  EXPECT_EQ(paths("采购", mode(store::SearchMode::Normal, "name")), (V{"/d/合同/采购合同.docx"}));
  EXPECT_EQ(paths("Q", mode(store::SearchMode::Normal, "content")), (V{"/d/notes/Report 2024.txt"}));
  EXPECT_EQ(paths("he", mode(store::SearchMode::Exact, "content")), (V{"/d/100%/z.txt", "/d/notes/Report 2024.txt"}));
  EXPECT_EQ(paths("价格", mode(store::SearchMode::Exact)), (V{"/d/合同/采购合同.docx"}));
}

TEST_F(SearchTest, ScopesAndExactPhrase) {
  EXPECT_EQ(paths("invoice", mode(store::SearchMode::Normal, "name")), (V{"/d/misc/name-only-invoice.txt"}));
  EXPECT_EQ(paths("invoice", mode(store::SearchMode::Normal, "content")), (V{"/d/oldXdocs/y.pdf", "/d/old_docs/x.pdf"}));
  EXPECT_EQ(paths("number 12345 for", mode(store::SearchMode::Exact)), (V{"/d/old_docs/x.pdf"}));
  EXPECT_EQ(paths("for number", mode(store::SearchMode::Exact)), V{});
  auto r = st_->Search("number 12345 for", mode(store::SearchMode::Exact));
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].Snippet, "invoice [number 12345 for] client");  // the phrase, as found
}

TEST_F(SearchTest, FtsModeSyntaxAndErrors) {
  EXPECT_EQ(paths("12345 OR 67890", mode(store::SearchMode::Fts)), (V{"/d/oldXdocs/y.pdf", "/d/old_docs/x.pdf"}));
  EXPECT_EQ(paths("name : invoice", mode(store::SearchMode::Fts)), (V{"/d/misc/name-only-invoice.txt"}));
  auto bad = st_->Search("\"unbalanced", mode(store::SearchMode::Fts));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "unterminated string");

  // Terms the trigram index cannot match are refused, never silently
  // matched as nothing (which would also drop a NOT).
  using L = std::vector<std::string>;
  struct {
    const char* query;
    L shortOnes;
  } cases[] = {
      {"李白 OR 杜甫", {"李白", "杜甫"}},
      {"\"李白\"", {"李白"}},
      {"name: 唐诗", {"唐诗"}},
      {"ls", {"ls"}},
      {"\"张九龄\" NOT 王维", {"王维"}},
      {"NEAR(报价单 ab, 5)", {"ab"}},
      {"\"a\"\"\" OR \"ab\"\"\"", {"a\""}},
      {"invoice AND (12345 OR name : client)", {}},
      {"\"a b c\" OR 收货人*", {}},
      {"{name content} : 报价单", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store::shortFtsTerms(c.query), c.shortOnes) << c.query;
    auto r = st_->Search(c.query, mode(store::SearchMode::Fts));
    if (c.shortOnes.empty()) {
      EXPECT_TRUE(r) << c.query << ": " << r.error().message;
    } else {
      ASSERT_FALSE(r) << c.query;
      EXPECT_EQ(r.error().code, common::ErrorCode::ShortTerms);
    }
  }
  auto msg = st_->Search("李白 OR 杜甫", mode(store::SearchMode::Fts));
  EXPECT_EQ(msg.error().message,
            "terms shorter than three characters cannot be searched in this mode: 李白, 杜甫; "
            "use the normal mode");
}

TEST_F(SearchTest, FolderAndTypeFilters) {
  store::SearchOpts o;
  o.PathPrefix = "/d/old_docs/";
  EXPECT_EQ(paths("invoice", o), (V{"/d/old_docs/x.pdf"}));  // "_" is no wildcard
  o.PathPrefix = "/D/OLD_DOCS/";
  EXPECT_EQ(paths("invoice", o), (V{"/d/old_docs/x.pdf"}));  // LIKE ignores ASCII case
  o.PathPrefix = "/d/100%/";
  EXPECT_EQ(paths("text", o), (V{"/d/100%/z.txt"}));
  o.PathPrefix = "/d/100";
  EXPECT_EQ(paths("text", o), (V{"/d/100%/z.txt"}));
  store::SearchOpts t;
  t.Exts = {".txt", ".md"};
  EXPECT_EQ(paths("invoice", t), (V{"/d/misc/name-only-invoice.txt"}));
  t.Mode = store::SearchMode::Regex;
  EXPECT_EQ(paths("invoice", t), (V{"/d/misc/name-only-invoice.txt"}));
}

TEST(SearchModes, NamesBothWays) {
  using store::SearchMode;
  const std::vector<std::pair<std::string, SearchMode>> named{
      {"normal", SearchMode::Normal}, {"exact", SearchMode::Exact}, {"regex", SearchMode::Regex},
      {"fts", SearchMode::Fts},       {"semantic", SearchMode::Semantic}};
  for (const auto& [name, mode] : named) {
    EXPECT_EQ(store::ParseSearchMode(name), mode) << name;
    EXPECT_EQ(store::SearchModeName(mode), name);
  }
  EXPECT_EQ(store::ParseSearchMode(""), SearchMode::Normal);
  for (const char* bad : {"Normal", "fuzzy", " exact"}) EXPECT_FALSE(store::ParseSearchMode(bad));
}

TEST_F(SearchTest, RegexMode) {
  EXPECT_EQ(paths("invoice number 1\\d+"), V{});  // normal mode takes it literally
  EXPECT_EQ(paths("number 1\\d+", mode(store::SearchMode::Regex)), (V{"/d/old_docs/x.pdf"}));
  EXPECT_EQ(paths("(?i)quarterly", mode(store::SearchMode::Regex)), (V{"/d/notes/Report 2024.txt"}));
  EXPECT_EQ(paths("quarterly", mode(store::SearchMode::Regex)), V{});
  // In the empty scope the name and the content are matched each on its
  // own: ^ and $ anchor at either, and the snippet comes from the one that matched.
  auto r = st_->Search("^采购", mode(store::SearchMode::Regex));
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].Snippet, "[采购]合同.docx");
  EXPECT_EQ(paths("^采购", mode(store::SearchMode::Regex, "content")), V{});
  struct {
    const char* pattern;
    const char* scope;
    V want;
  } anchored[] = {
      {"^甲方", "", {"/d/合同/采购合同.docx"}},
      {"^甲方", "content", {"/d/合同/采购合同.docx"}},
      {"^甲方", "name", {}},
      {"docx$", "", {"/d/合同/采购合同.docx"}},
      {"元。$", "", {"/d/合同/采购合同.docx"}},
      {"docx\n甲方", "", {}},  // name and content are never joined
  };
  for (const auto& a : anchored) {
    EXPECT_EQ(paths(a.pattern, mode(store::SearchMode::Regex, a.scope)), a.want)
        << a.pattern << " scope '" << a.scope << "'";
  }
  auto fromContent = st_->Search("^甲方", mode(store::SearchMode::Regex));
  ASSERT_EQ(fromContent->size(), 1u);
  EXPECT_EQ((*fromContent)[0].Snippet, "[甲方]与乙方签订采购合同，价格 300 元。");
  auto all = st_->Search("", mode(store::SearchMode::Regex));
  ASSERT_EQ(all->size(), 7u);
  EXPECT_EQ((*all)[0].Snippet.substr(0, 2), "[]");
  auto bad = st_->Search("(", mode(store::SearchMode::Regex));
  ASSERT_FALSE(bad);
  store::SearchOpts lim = mode(store::SearchMode::Regex);
  lim.Limit = 2;
  EXPECT_EQ(st_->Search("", lim)->size(), 2u);
}

TEST_F(SearchTest, SemanticModeAndTopUp) {
  auto r = st_->Search("制动片", mode(store::SearchMode::Semantic));
  ASSERT_TRUE(r);
  ASSERT_GE(r->size(), 1u);
  EXPECT_EQ((*r)[0].Path, "/d/misc/brakes.md");
  EXPECT_TRUE((*r)[0].Semantic);
  EXPECT_GE((*r)[0].Score, store::kMinScore);
  EXPECT_EQ((*r)[0].Snippet, "[刹车片] 报价单 客户 王先生");
  for (size_t i = 1; i < r->size(); ++i) EXPECT_LE((*r)[i].Score, (*r)[i - 1].Score);
  EXPECT_TRUE(st_->Search("a . ,", mode(store::SearchMode::Semantic))->empty());

  // A thin normal search is topped up with new files only, marked.
  auto t = store::SearchWithTopUp(*st_, "刹车", {});
  ASSERT_TRUE(t);
  ASSERT_EQ(t->hits.size(), 1u);  // found by substring; the same file again from semantics
  EXPECT_EQ(t->added, 0);
  auto t2 = store::SearchWithTopUp(*st_, "制动片", {});
  ASSERT_TRUE(t2);
  EXPECT_EQ(t2->added, static_cast<int>(t2->hits.size()));
  EXPECT_GE(t2->added, 1);
  EXPECT_TRUE(t2->hits[0].Semantic);
  // Other modes are never topped up.
  auto t3 = store::SearchWithTopUp(*st_, "制动片", mode(store::SearchMode::Exact));
  EXPECT_TRUE(t3->hits.empty());
}

TEST_F(SearchTest, FiveHitsAreNotToppedUp) {
  std::vector<testutil::Doc> more;
  for (int i = 0; i < 5; ++i) more.push_back({"/e/" + std::to_string(i) + ".txt", "zebra 刹车片"});
  add(more);
  auto t = store::SearchWithTopUp(*st_, "zebra", {});
  EXPECT_EQ(t->hits.size(), 5u);
  EXPECT_EQ(t->added, 0);
}

// An exact-mode search that must succeed.
std::vector<store::Hit> exactHits(store::Store& st, const std::string& q,
                                  const std::string& scope = "",
                                  const std::vector<std::string>& exts = {},
                                  const std::string& folder = "") {
  store::SearchOpts o;
  o.Mode = store::SearchMode::Exact;
  o.Scope = scope;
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
    const auto re = store::CompileRegex(store::buildPhraseQuery(q, "").pattern, nullptr);
    ASSERT_TRUE(re) << q;
    for (const bool md : {false, true}) {
      store::SearchOpts o;
      o.Mode = store::SearchMode::Exact;
      o.Scope = "content";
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
    const auto q = store::buildPhraseQuery(c.query, "");
    const bool has = q.otherSpace.find(c.trigram ? c.trigram : "\"") != std::string::npos;
    EXPECT_EQ(has, c.trigram != nullptr) << c.query << ": " << q.otherSpace;
  }
}

TEST(Snippet, MakeAndAround) {
  const std::string text = "The first line\nhas a Report inside it and then goes on for quite a while more text";
  EXPECT_EQ(store::makeSnippet(text, {"missing", "report"}),
            "The first line has a [Report] inside it and then goes on ...");
  EXPECT_EQ(store::makeSnippet("short text", {"zzz"}), "short text...");
  const std::string longText(100, 'x');
  EXPECT_EQ(store::makeSnippet(longText + "中文", {"中"}),
            "..." + std::string(28, 'x') + "[中]文");
  EXPECT_EQ(store::makeSnippet(longText, {"q"}), std::string(60, 'x') + "...");
  EXPECT_EQ(store::snippetAround("abc中文def", 3, 9), "abc[中文]def");
  EXPECT_EQ(store::snippetAround(longText + "!" + longText, 100, 101),
            "..." + std::string(28, 'x') + "[!]" + std::string(28, 'x') + "...");
}

TEST(FtsPhrase, QuotesAndScopes) {
  EXPECT_EQ(store::ftsPhrase("a\"b", ""), "\"a\"\"b\"");
  EXPECT_EQ(store::ftsPhrase("x", "name"), "name : \"x\"");
  EXPECT_EQ(store::ftsPhrase("x", "content"), "content : \"x\"");
  EXPECT_EQ(store::likeEscape("a\\b%c_d"), "a\\\\b\\%c\\_d");
}

}  // namespace

namespace {

// Without the whole texts, every mode returns the same hits and snippets,
// and one text comes back by its id.
TEST_F(SearchTest, HitsWithoutContentKeepSnippetsAndLoadByID) {
  for (auto m : {store::SearchMode::Normal, store::SearchMode::Regex,
                 store::SearchMode::Semantic}) {
    store::SearchOpts with = mode(m), without = mode(m);
    without.WithContent = false;
    const std::string q = m == store::SearchMode::Regex ? "inv[a-z]+" : "invoice";
    auto a = st_->Search(q, with);
    auto b = st_->Search(q, without);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->size(), b->size()) << static_cast<int>(m);
    ASSERT_FALSE(a->empty());
    for (size_t i = 0; i < a->size(); ++i) {
      EXPECT_EQ((*a)[i].Path, (*b)[i].Path);
      EXPECT_EQ((*a)[i].Snippet, (*b)[i].Snippet);
      EXPECT_FALSE((*a)[i].Content.empty());
      EXPECT_TRUE((*b)[i].Content.empty());
      auto text = st_->ContentOf((*b)[i].ID);
      ASSERT_TRUE(text) << text.error().message;
      EXPECT_EQ(*text, (*a)[i].Content);
    }
  }
  auto missing = st_->ContentOf(987654);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "content: no file with id 987654");
}

}  // namespace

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
class ShortTermEquality : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = store::Store::Open(dir_.file("index.db"));
    ASSERT_TRUE(s);
    st_ = std::move(*s);
    std::vector<std::string> lines;
    std::istringstream in(testutil::readFile(testutil::fixture("zh/lines.txt")));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_GE(lines.size(), 60u);
    const char* exts[] = {".txt", ".docx", ".md"};
    std::vector<testutil::Doc> docs;
    const size_t n = lines.size();
    for (size_t i = 0; i < 2 * n; ++i) {
      const std::string name = common::firstChars(lines[(i * 11) % n], 4 + i % 3);
      const std::string path = std::string(i % 2 ? "/zh/a/" : "/zh/b/") + std::to_string(i) +
                               name + exts[i % 3];
      docs.push_back({path, lines[i % n] + "\n" + lines[(i * 7 + 3) % n] + "\n" +
                                lines[(i * 13 + 5) % n]});
    }
    testutil::seed(*st_, docs);
    lines_ = std::move(lines);
  }

  std::vector<std::string> run(const std::string& q, const store::SearchOpts& o) {
    auto r = st_->Search(q, o);
    EXPECT_TRUE(r) << q << ": " << (r ? "" : r.error().message);
    std::vector<std::string> out;
    if (r) {
      for (auto& h : *r) out.push_back(h.Path + "|" + h.Snippet);
    }
    return out;
  }

  TempDir dir_;
  std::unique_ptr<store::Store> st_;
  std::vector<std::string> lines_;
};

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
      o.Scope = scope;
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
      EXPECT_EQ(run(q, o), indexed[k]) << q << " scope=" << o.Scope << " mode="
                                       << static_cast<int>(o.Mode) << " limit=" << o.Limit;
      ++k;
    }
  }
}

}  // namespace

namespace {

// Regular expressions narrowed through the trigram index find exactly the
// rows a match over every row finds.
TEST_F(ShortTermEquality, RegexPrefilterKeepsTheHits) {
  testutil::seed(*st_, {{"/en/inventory-check.txt", "Inventory-Check SC-00012345 done\nnext line"},
                        {"/en/b.txt", "inventory-check list\nSC-0001234x"},
                        {"/en/c.txt", "INVENTORY check, sc-00012349"},
                        {"/en/kelvin.txt", "\u212Aelvin scale and ſome long s"}});
  struct Case {
    const char* pattern;
    bool narrowed;  // whether the index narrows it
  };
  const std::vector<Case> cases{
      {"SC-0001234[0-9]", true},     {"inventory-check", true},
      {"(?i)inventory-check", true}, {"(?i)sc-0001234\\d", true},
      {"合同|发票", false},          {"(合同|发票)编号", true},
      {"供应商.*报价", true},         {"(?i)kelvin", true},
      {"(?i)some", true},            {"txt\\n甲方", false},
      {"docx\\n", false},            {"^采购", false},
      {"合同", false},               {"[0-9]+", false},
      {"", false},                   {"a|bcd", false},
      {"(?s)check.next", true},
  };
  std::vector<std::pair<std::string, std::string>> rows;  // every name and text
  {
    auto all = st_->Search("", {.Limit = 100000, .Mode = store::SearchMode::Regex});
    ASSERT_TRUE(all);
    for (const auto& h : *all) rows.emplace_back(h.Name, h.Content);
  }
  for (const auto& c : cases) {
    EXPECT_EQ(!store::RegexPrefilter(c.pattern, "").empty(), c.narrowed) << c.pattern;
    RE2 re(c.pattern);
    ASSERT_TRUE(re.ok()) << c.pattern;
    for (const char* scope : {"", "name", "content"}) {
      std::multiset<std::string> expected;
      // With both scopes, the name and the content each on its own.
      const bool inName = std::string(scope) != "content", inContent = std::string(scope) != "name";
      for (const auto& [name, content] : rows) {
        if ((inName && RE2::PartialMatch(name, re)) || (inContent && RE2::PartialMatch(content, re))) {
          expected.insert(name);
        }
      }
      std::multiset<std::string> got;
      store::SearchOpts o;
      o.Mode = store::SearchMode::Regex;
      o.Scope = scope;
      o.Limit = 100000;
      auto r = st_->Search(c.pattern, o);
      ASSERT_TRUE(r) << c.pattern;
      for (const auto& h : *r) got.insert(h.Name);
      EXPECT_EQ(got, expected) << c.pattern << " scope=" << scope;
    }
  }
}

}  // namespace
