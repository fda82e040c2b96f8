/*
 * Runs real searches on small stores in temporary directories and compares the paths, order,
 * snippets and errors that come back. Most tests seed documents, call Search with a mode, scope
 * and filters, and check the answer against a written list or against another way of getting the
 * same hits. Tests on the shared fixture start from the same seven documents; the ones on ranking,
 * pinyin, folding and long queries open their own store so that their hit lists stay small.
 * Several steps depend on order: a store is closed before its database is changed through a raw
 * handle, and indexed answers are recorded before the side index is marked incomplete.
 */
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <atomic>
#include <random>
#include <thread>

#include "common/utf8.h"
#include "store/search/fts_terms.h"
#include "store/semantic.h"
#include "store/store.h"
#include "store/writer.h"
#include "store/sqlite.h"
#include <sqlite3.h>
#include "store/search/topup.h"
#include "cjk_corpus.h"
#include "store_seed.h"
#include "test_util.h"

using testutil::TempDir;

namespace {

// GoogleTest builds a new fixture object for each test, so documents one test adds are not there
// in the next, and counts such as the seven hits of an empty pattern hold.
class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT here ends SetUp and GoogleTest then skips the test body, so the tests can
    // use st_ without a null check.
    auto s = store::Store::Open(dir_.file("index.db"));
    ASSERT_TRUE(s);
    st_ = std::move(*s);
    // The documents come in near pairs on purpose. old_docs and oldXdocs differ only where an
    // unescaped "_" would match any character, "100%" puts the other LIKE wildcard into a folder
    // name, and name-only-invoice.txt holds its word in the name but not in the text. Adding a
    // document here changes expected lists in many tests.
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
  // Returns the hit paths in byte order, so a test using it says nothing about ranking. A failed
  // search is recorded as a test failure and gives an empty list, which keeps an expected empty
  // result from passing on an error.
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
  // The parsed scope is dereferenced unchecked, so callers must pass a known scope name; the empty
  // string stands for the whole scope, as SearchScopes.NamesBothWays checks.
  store::SearchOpts mode(store::SearchMode m, const std::string& scope = "") {
    store::SearchOpts o;
    o.Mode = m;
    o.Scope = *store::ParseSearchScope(scope);
    return o;
  }

  // Members are destroyed in reverse order of declaration, so the store goes before the directory
  // object that gave it its path. Swapping these two fields would reverse that.
  TempDir dir_;
  std::unique_ptr<store::Store> st_;
};

using V = std::vector<std::string>;

TEST_F(SearchTest, NormalModeTermsAndLiterals) {
  // All terms must be in a file, so name-only-invoice.txt drops out for want of "client". In the
  // sorted list 'X' (0x58) comes before '_' (0x5F), which puts oldXdocs first.
  EXPECT_EQ(paths("invoice client"), (V{"/d/oldXdocs/y.pdf", "/d/old_docs/x.pdf"}));
  EXPECT_EQ(paths("invoice 12345"), (V{"/d/old_docs/x.pdf"}));
  EXPECT_EQ(paths("REPORT"), (V{"/d/notes/Report 2024.txt"}));
  // Quotes, asterisks, colons and minus signs are literal.
  EXPECT_EQ(paths("\"ok\""), (V{"/d/notes/Report 2024.txt"}));
  EXPECT_EQ(paths("*now*:"), (V{"/d/notes/Report 2024.txt"}));
  // Two terms split at the space, not one phrase: in the text other words stand between "report:"
  // and "a-b".
  EXPECT_EQ(paths("report: a-b"), (V{"/d/notes/Report 2024.txt"}));
  // A query of blanks alone is a valid search with no hits, not an error; paths() would report an
  // error as a failure.
  EXPECT_EQ(paths("   "), V{});
}

TEST_F(SearchTest, ShortTermsFoundAsSubstrings) {
  // Two-character Chinese words, alone and with longer terms, in every scope.
  EXPECT_EQ(paths("合同"), (V{"/d/合同/采购合同.docx"}));
  EXPECT_EQ(paths("价格"), (V{"/d/合同/采购合同.docx"}));
  EXPECT_EQ(paths("合同 300"), (V{"/d/合同/采购合同.docx"}));
  // Each term has hits of its own, but in different files, so the result is empty.
  EXPECT_EQ(paths("价格 client"), V{});
  EXPECT_EQ(paths("客户 报价单"), (V{"/d/misc/brakes.md"}));
  // 甲方 stands only in the text of the contract, so the name scope must not find it, while 采购 below
  // is part of the file name.
  EXPECT_EQ(paths("甲方", mode(store::SearchMode::Normal, "name")), V{});
  EXPECT_EQ(paths("采购", mode(store::SearchMode::Normal, "name")), (V{"/d/合同/采购合同.docx"}));
  EXPECT_EQ(paths("Q", mode(store::SearchMode::Normal, "content")), (V{"/d/notes/Report 2024.txt"}));
  // Matched inside words and without regard to case: "here" in z.txt and "He" in the report.
  EXPECT_EQ(paths("he", mode(store::SearchMode::Exact, "content")), (V{"/d/100%/z.txt", "/d/notes/Report 2024.txt"}));
  EXPECT_EQ(paths("价格", mode(store::SearchMode::Exact)), (V{"/d/合同/采购合同.docx"}));
}

TEST_F(SearchTest, ScopesAndExactPhrase) {
  EXPECT_EQ(paths("invoice", mode(store::SearchMode::Normal, "name")), (V{"/d/misc/name-only-invoice.txt"}));
  EXPECT_EQ(paths("invoice", mode(store::SearchMode::Normal, "content")), (V{"/d/oldXdocs/y.pdf", "/d/old_docs/x.pdf"}));
  EXPECT_EQ(paths("number 12345 for", mode(store::SearchMode::Exact)), (V{"/d/old_docs/x.pdf"}));
  // The same words in another order are not the phrase; the normal mode would accept them.
  EXPECT_EQ(paths("for number", mode(store::SearchMode::Exact)), V{});
  auto r = st_->Search("number 12345 for", mode(store::SearchMode::Exact));
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].Snippet, "invoice [number 12345 for] client");  // the phrase, as found
}

TEST_F(SearchTest, FtsModeSyntaxAndErrors) {
  EXPECT_EQ(paths("12345 OR 67890", mode(store::SearchMode::Fts)), (V{"/d/oldXdocs/y.pdf", "/d/old_docs/x.pdf"}));
  // The column filter of the query syntax does the work of the name scope here, with the scope
  // option left at its default.
  EXPECT_EQ(paths("name : invoice", mode(store::SearchMode::Fts)), (V{"/d/misc/name-only-invoice.txt"}));
  auto bad = st_->Search("\"unbalanced", mode(store::SearchMode::Fts));
  ASSERT_FALSE(bad);
  // The message is about the syntax of the query, so a malformed query is told apart from one
  // refused for its short terms.
  EXPECT_EQ(bad.error().message, "unterminated string");

  // Terms the trigram index cannot match go to the side index when they
  // are CJK, and are refused otherwise, never silently matched as nothing
  // (which would also drop a NOT).
  using L = std::vector<std::string>;
  // Each row gives a query, the short terms that must be picked out of it, and whether the search
  // is refused. Column names, operators and the 5 of NEAR are not terms. Length counts characters:
  // 张九龄 has three and is left out, 王维 has two and is listed. A doubled quote inside a string is
  // one quote, so "a""" is the two-character a" while "ab""" has three. Short CJK terms are still
  // refused inside NEAR or a "+" phrase.
  struct {
    const char* query;
    L shortOnes;
    bool refused;
  } cases[] = {
      {"李白 OR 杜甫", {"李白", "杜甫"}, false},
      {"\"李白\"", {"李白"}, false},
      {"name: 唐诗", {"唐诗"}, false},
      {"ls", {"ls"}, true},
      {"\"张九龄\" NOT 王维", {"王维"}, false},
      {"NEAR(报价单 ab, 5)", {"ab"}, true},
      {"NEAR(报价单 客户, 5)", {"客户"}, true},
      {"报价 + 单据", {"报价", "单据"}, true},
      {"\"a\"\"\" OR \"ab\"\"\"", {"a\""}, true},
      {"invoice AND (12345 OR name : client)", {}, false},
      {"\"a b c\" OR 收货人*", {}, false},
      {"{name content} : 报价单", {}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store::shortFtsTerms(c.query), c.shortOnes) << c.query;
    // Only success or refusal matters here. 李白 OR 杜甫 is accepted although no seeded document holds
    // either name.
    auto r = st_->Search(c.query, mode(store::SearchMode::Fts));
    if (!c.refused) {
      EXPECT_TRUE(r) << c.query << ": " << r.error().message;
    } else {
      ASSERT_FALSE(r) << c.query;
      EXPECT_EQ(r.error().code, common::ErrorCode::ShortTerms);
    }
  }
  auto msg = st_->Search("ls OR 杜甫", mode(store::SearchMode::Fts));
  // 杜甫 is as short as ls but is missing from the message, because only the term that caused the
  // refusal is named.
  EXPECT_EQ(msg.error().message,
            "terms shorter than three characters cannot be searched in this mode: ls; "
            "use the normal mode");
  // The only file with 客户 also holds 王先生, so nothing is left. An empty list alone could also mean
  // that 客户 matched nothing; the next check rules that out by finding brakes.md.
  EXPECT_EQ(paths("客户 NOT 王先生", mode(store::SearchMode::Fts)), V{});
  EXPECT_EQ(paths("客户 OR 价格", mode(store::SearchMode::Fts)), (V{"/d/misc/brakes.md", "/d/合同/采购合同.docx"}));
}

TEST_F(SearchTest, FolderAndTypeFilters) {
  store::SearchOpts o;
  o.PathPrefix = "/d/old_docs/";
  EXPECT_EQ(paths("invoice", o), (V{"/d/old_docs/x.pdf"}));  // "_" is no wildcard
  o.PathPrefix = "/D/OLD_DOCS/";
  EXPECT_EQ(paths("invoice", o), (V{"/d/old_docs/x.pdf"}));  // LIKE ignores ASCII case
  o.PathPrefix = "/d/100%/";
  EXPECT_EQ(paths("text", o), (V{"/d/100%/z.txt"}));
  // The prefix is compared as plain text and need not end at a folder boundary: "/d/100" also
  // covers the folder "100%".
  o.PathPrefix = "/d/100";
  EXPECT_EQ(paths("text", o), (V{"/d/100%/z.txt"}));
  store::SearchOpts t;
  // Extensions carry their dot, and a file passes with either of them. The two invoice PDFs drop
  // out, which leaves the file that matches by name.
  t.Exts = {".txt", ".md"};
  EXPECT_EQ(paths("invoice", t), (V{"/d/misc/name-only-invoice.txt"}));
  t.Mode = store::SearchMode::Regex;
  EXPECT_EQ(paths("invoice", t), (V{"/d/misc/name-only-invoice.txt"}));
}

// Date and size bounds at their edges, in every mode: the start is
// included and the end of a date range is not; both size ends are included.
TEST_F(SearchTest, DateAndSizeBoundsInEveryMode) {
  // The third value of a document is its modification time and the fourth its size, so the three
  // files lie one below, at and one above the bounds 1000 and 100.
  add({{"/e/early.txt", "quarterly ledger entry", 999, 99},
       {"/e/edge.txt", "quarterly ledger entry", 1000, 100},
       {"/e/late.txt", "quarterly ledger entry", 1001, 101}});
  struct Case {
    std::optional<int64_t> from, before, minSize, maxSize;
    V want;
  };
  // Unset bounds are left as {}. From 1000 before 1001 keeps only the file at 1000; from 1001
  // before 1001 is an empty range, so even the file at 1001 is out; sizes 100 to 100 keep the file
  // of exactly 100. The last row combines a date with a size: 999 and later, at most 100, drops
  // late.txt.
  const std::vector<Case> cases{
      {1000, {}, {}, {}, {"/e/edge.txt", "/e/late.txt"}},
      {{}, 1000, {}, {}, {"/e/early.txt"}},
      {1000, 1001, {}, {}, {"/e/edge.txt"}},
      {1001, 1001, {}, {}, {}},
      {{}, {}, 100, {}, {"/e/edge.txt", "/e/late.txt"}},
      {{}, {}, {}, 100, {"/e/early.txt", "/e/edge.txt"}},
      {{}, {}, 100, 100, {"/e/edge.txt"}},
      {999, {}, {}, 100, {"/e/early.txt", "/e/edge.txt"}},
  };
  for (auto m : {store::SearchMode::Normal, store::SearchMode::Exact, store::SearchMode::Regex,
                 store::SearchMode::Fts, store::SearchMode::Semantic}) {
    for (const auto& c : cases) {
      store::SearchOpts o = mode(m);
      // Keeps the seven seeded documents out of the answers, one of which also has "Quarterly" in
      // it, so that want needs to list only the ledger files.
      o.PathPrefix = "/e/";
      o.ModifiedFrom = c.from;
      o.ModifiedBefore = c.before;
      o.MinSize = c.minSize;
      o.MaxSize = c.maxSize;
      EXPECT_EQ(paths("quarterly ledger", o), c.want)
          << store::SearchModeName(m) << " from=" << c.from.value_or(-1)
          << " before=" << c.before.value_or(-1) << " min=" << c.minSize.value_or(-1)
          << " max=" << c.maxSize.value_or(-1);
    }
  }
  // A name-only search is filtered as well.
  store::SearchOpts named = mode(store::SearchMode::Normal, "name");
  // early.txt has size 99, so a maximum of 99 still admits it and 98 does not.
  named.MaxSize = 99;
  EXPECT_EQ(paths("early", named), V{"/e/early.txt"});
  named.MaxSize = 98;
  EXPECT_EQ(paths("early", named), V{});
}

// The names are parsed and printed by separate functions, so each pair is checked in both
// directions; a mode renamed in one of them alone fails here.
TEST(SearchModes, NamesBothWays) {
  using store::SearchMode;
  const std::vector<std::pair<std::string, SearchMode>> named{
      {"normal", SearchMode::Normal}, {"exact", SearchMode::Exact}, {"regex", SearchMode::Regex},
      {"fts", SearchMode::Fts},       {"semantic", SearchMode::Semantic}};
  for (const auto& [name, mode] : named) {
    EXPECT_EQ(store::ParseSearchMode(name), mode) << name;
    EXPECT_EQ(store::SearchModeName(mode), name);
  }
  // The empty name is accepted as the default but is not what SearchModeName gives back, so it
  // stays out of the round-trip table.
  EXPECT_EQ(store::ParseSearchMode(""), SearchMode::Normal);
  // Names are compared exactly: a capital letter or a leading blank is refused, not corrected.
  for (const char* bad : {"Normal", "fuzzy", " exact"}) EXPECT_FALSE(store::ParseSearchMode(bad));
}

TEST(SearchScopes, NamesBothWays) {
  using store::SearchScope;
  const std::vector<std::pair<std::string, SearchScope>> named{
      {"all", SearchScope::All}, {"name", SearchScope::Name}, {"content", SearchScope::Content}};
  for (const auto& [name, scope] : named) {
    EXPECT_EQ(store::ParseSearchScope(name), scope) << name;
    EXPECT_EQ(store::SearchScopeName(scope), name);
  }
  EXPECT_EQ(store::ParseSearchScope(""), SearchScope::All);
  // As with the modes, neither case nor blanks are forgiven.
  for (const char* bad : {"Name", "path", " content"}) EXPECT_FALSE(store::ParseSearchScope(bad));
}

TEST_F(SearchTest, RegexMode) {
  EXPECT_EQ(paths("invoice number 1\\d+"), V{});  // normal mode takes it literally
  EXPECT_EQ(paths("number 1\\d+", mode(store::SearchMode::Regex)), (V{"/d/old_docs/x.pdf"}));
  // Patterns are case-sensitive unless they say otherwise: the text has "Quarterly", so the
  // lower-case pattern on the next line finds nothing.
  EXPECT_EQ(paths("(?i)quarterly", mode(store::SearchMode::Regex)), (V{"/d/notes/Report 2024.txt"}));
  EXPECT_EQ(paths("quarterly", mode(store::SearchMode::Regex)), V{});
  // In the empty scope the name and the content are matched each on its
  // own: ^ and $ anchor at either, and the snippet comes from the one that matched.
  auto r = st_->Search("^采购", mode(store::SearchMode::Regex));
  ASSERT_EQ(r->size(), 1u);
  // The name is the last part of the path. "^" matches before 采购 although the whole path begins
  // with "/d/".
  EXPECT_EQ((*r)[0].Snippet, "[采购]合同.docx");
  EXPECT_EQ(paths("^采购", mode(store::SearchMode::Regex, "content")), V{});
  // Each row anchors a pattern at one end of the name or of the content. 甲方 opens the content, so
  // it is found in the empty and content scopes and not in the name scope. The last pattern could
  // match only if the name and the content were put together with a newline between them.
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
  // An empty pattern matches at the very start of each file, so all seven seeded documents come
  // back and the snippet opens with an empty pair of brackets.
  ASSERT_EQ(all->size(), 7u);
  EXPECT_EQ((*all)[0].Snippet.substr(0, 2), "[]");
  auto bad = st_->Search("(", mode(store::SearchMode::Regex));
  // An invalid pattern comes back as an error result.
  ASSERT_FALSE(bad);
  store::SearchOpts lim = mode(store::SearchMode::Regex);
  lim.Limit = 2;
  EXPECT_EQ(st_->Search("", lim)->size(), 2u);
}

TEST_F(SearchTest, SemanticModeAndTopUp) {
  // No seeded document holds 制动片, so a hit can come only from similarity of meaning to 刹车片.
  auto r = st_->Search("制动片", mode(store::SearchMode::Semantic));
  ASSERT_TRUE(r);
  ASSERT_GE(r->size(), 1u);
  EXPECT_EQ((*r)[0].Path, "/d/misc/brakes.md");
  EXPECT_TRUE((*r)[0].Semantic);
  EXPECT_GE((*r)[0].Score, store::kMinScore);
  EXPECT_EQ((*r)[0].Snippet, "[刹车片] 报价单 客户 王先生");
  // Hits come best first; equal scores are allowed.
  for (size_t i = 1; i < r->size(); ++i) EXPECT_LE((*r)[i].Score, (*r)[i - 1].Score);
  // A query with nothing to compare gives an empty list and no error.
  EXPECT_TRUE(st_->Search("a . ,", mode(store::SearchMode::Semantic))->empty());

  // A thin normal search is topped up with new files only, marked.
  auto t = store::SearchWithTopUp(*st_, "刹车", {});
  ASSERT_TRUE(t);
  ASSERT_EQ(t->Hits.size(), 1u);  // found by substring; the same file again from semantics
  // Added counts only files that the literal search had not found, so meeting the same file again
  // leaves it at zero.
  EXPECT_EQ(t->Added, 0);
  auto t2 = store::SearchWithTopUp(*st_, "制动片", {});
  ASSERT_TRUE(t2);
  // The literal search finds nothing for 制动片, so each hit was added by the top-up and the two
  // numbers are equal.
  EXPECT_EQ(t2->Added, static_cast<int>(t2->Hits.size()));
  EXPECT_GE(t2->Added, 1);
  EXPECT_TRUE(t2->Hits[0].Semantic);
  // Other modes are never topped up.
  auto t3 = store::SearchWithTopUp(*st_, "制动片", mode(store::SearchMode::Exact));
  EXPECT_TRUE(t3->Hits.empty());
}

TEST_F(SearchTest, SemanticFindsTraditionalTextBySimplifiedQuery) {
  add({{"/t/进度.txt", "本公司軟件開發項目的進度報告"}});
  auto r = st_->Search("软件开发", mode(store::SearchMode::Semantic));
  ASSERT_TRUE(r);
  ASSERT_FALSE(r->empty());
  EXPECT_EQ((*r)[0].Path, "/t/进度.txt");
  // The match is made across the two scripts, but the brackets are set in the original text, which
  // stays in traditional characters.
  EXPECT_EQ((*r)[0].Snippet, "本公司[軟件開發]項目的進度報告");
}

TEST_F(SearchTest, FiveHitsAreNotToppedUp) {
  std::vector<testutil::Doc> more;
  // Five literal hits are enough to prevent a top-up. Each file also holds 刹车片, and brakes.md is
  // in the store as well, so the store is not short of related text.
  for (int i = 0; i < 5; ++i) more.push_back({"/e/" + std::to_string(i) + ".txt", "zebra 刹车片"});
  add(more);
  auto t = store::SearchWithTopUp(*st_, "zebra", {});
  EXPECT_EQ(t->Hits.size(), 5u);
  EXPECT_EQ(t->Added, 0);
}

// Without the whole texts, every mode returns the same hits and snippets,
// and one text comes back by its id.
TEST_F(SearchTest, HitsWithoutContentKeepSnippetsAndLoadByID) {
  // Each mode is searched twice with options that differ only in WithContent, and the two lists
  // are compared position by position, so the order must agree too.
  for (auto m : {store::SearchMode::Normal, store::SearchMode::Regex,
                 store::SearchMode::Semantic}) {
    store::SearchOpts with = mode(m), without = mode(m);
    without.WithContent = false;
    const std::string q = m == store::SearchMode::Regex ? "inv[a-z]+" : "invoice";
    auto a = st_->Search(q, with);
    auto b = st_->Search(q, without);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->size(), b->size()) << static_cast<int>(m);
    // Without this an empty pair of lists would pass, as the loop below would compare nothing.
    ASSERT_FALSE(a->empty());
    for (size_t i = 0; i < a->size(); ++i) {
      EXPECT_EQ((*a)[i].Path, (*b)[i].Path);
      EXPECT_EQ((*a)[i].Snippet, (*b)[i].Snippet);
      EXPECT_FALSE((*a)[i].Content.empty());
      EXPECT_TRUE((*b)[i].Content.empty());
      auto text = st_->ContentOf((*b)[i].ID);
      ASSERT_TRUE(text) << text.error().message;
      // The text loaded by id must equal what the full search returned, so a caller can list hits
      // cheaply and fetch one text later.
      EXPECT_EQ(*text, (*a)[i].Content);
    }
  }
  auto missing = st_->ContentOf(987654);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "content: no file with id 987654");
}

// Query and text match under folding in every mode but regex, and the
// snippet shows the document's own characters.
// Names and content both searched: the files whose names hold every term
// (or the exact phrase) come first, each group in the full-text rank's
// order; other scopes and modes keep that order alone.
TEST(NamesFirst, NamedFilesRankAboveContentOnlyOnes) {
  TempDir dir;
  auto st = store::Store::Open(dir.file("index.db"));
  ASSERT_TRUE(st);
  auto& s = **st;
  // argparse.py has the word in its name but not in its text, argparse_notes.md has it in both,
  // and the heavy files repeat it in the text. Ranking by the text alone could favour the heavy
  // ones, so the order shows whether names really come first.
  testutil::seed(s, {
                        {"/p/heavy1.txt", "argparse argparse argparse parses arguments argparse"},
                        {"/p/argparse.py", "import sys"},
                        {"/p/heavy2.txt", "argparse argparse parses arguments"},
                        {"/p/light.txt", "once argparse parses arguments, then a long text follows here"},
                        {"/p/argparse_notes.md", "argparse parses arguments"},
                        {"/p/other.txt", "nothing to see"},
                    });
  // Unlike the fixture's paths(), this keeps the order of the hits, which is what the test is
  // about.
  auto ordered = [&](const std::string& q, store::SearchMode m, store::SearchScope scope) {
    store::SearchOpts o;
    o.Mode = m;
    o.Scope = scope;
    auto r = s.Search(q, o);
    EXPECT_TRUE(r) << q;
    std::vector<std::string> out;
    if (r) {
      for (auto& h : *r) out.push_back(h.Path);
    }
    return out;
  };
  using store::SearchMode;
  using store::SearchScope;
  // No file name holds "parses arguments", so for that query the name group is empty and the
  // expected order is that of the content scope alone.
  for (const char* q : {"argparse", "parses arguments"}) {
    for (SearchMode m : {SearchMode::Normal, SearchMode::Exact}) {
      const auto byName = ordered(q, m, SearchScope::Name);
      const auto byContent = ordered(q, m, SearchScope::Content);
      // Both groups in the order each scope alone gives them.
      std::vector<std::string> want = byName;
      // A file in both groups, such as argparse_notes.md, keeps its place among the names and is
      // not listed again.
      for (const auto& p : byContent) {
        if (std::find(want.begin(), want.end(), p) == want.end()) want.push_back(p);
      }
      EXPECT_EQ(ordered(q, m, SearchScope::All), want) << q;
    }
  }
  const auto all = ordered("argparse", SearchMode::Normal, SearchScope::All);
  // Two files match by name and three more by content; other.txt has neither. The first two are
  // compared as a set, so the order between them is left open.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(std::set<std::string>(all.begin(), all.begin() + 2),
            (std::set<std::string>{"/p/argparse.py", "/p/argparse_notes.md"}));
  // Only content: the file named argparse.py that does not hold it is not there.
  const auto content = ordered("argparse", SearchMode::Normal, SearchScope::Content);
  EXPECT_EQ(std::count(content.begin(), content.end(), "/p/argparse.py"), 0);
}

// A query of letters also finds names by their pinyin, after the files
// that hold the letters themselves: names that start with the match
// first. Not in content scope, nor in the other modes; the filters apply.
TEST(PinyinNames, FoundAfterLiteralHits) {
  TempDir dir;
  auto st = store::Store::Open(dir.file("index.db"));
  ASSERT_TRUE(st);
  auto& s = **st;
  // In pinyin 合同 is "he tong" and 会谈 is "hui tan", so both have the initials "ht"; 采购合同 is "cai
  // gou he tong" with "cght", and 季度盘点 gives "jdpd". ht-notes.txt and readme.txt hold the letters
  // themselves, one in its name and one in its text.
  testutil::seed(s, {
                        {"/p/采购合同.txt", "甲方乙方"},
                        {"/p/合同.docx", "条款"},
                        {"/p/季度盘点.xlsx", "库存"},
                        {"/p/ht-notes.txt", "notes"},
                        {"/p/readme.txt", "the ht code"},
                        {"/p/会谈.txt", "纪要"},
                    });
  auto ordered = [&](const std::string& q, store::SearchOpts o = {}) {
    auto r = s.Search(q, o);
    EXPECT_TRUE(r) << q;
    std::vector<std::string> out;
    if (r) {
      for (auto& h : *r) {
        out.push_back(h.Path);
        // Hits found by pinyin must not carry the mark of semantic hits, so a caller cannot tell
        // them from literal ones by that field.
        EXPECT_FALSE(h.Semantic);
      }
    }
    return out;
  };
  // Takes a copy, so cutting it to two leaves the caller's list whole; the minimum keeps a shorter
  // list from being padded with empty strings.
  auto firstTwo = [](std::vector<std::string> v) {
    v.resize(std::min<size_t>(v.size(), 2));
    return std::set<std::string>(v.begin(), v.end());
  };
  const auto ht = ordered("ht");
  ASSERT_EQ(ht.size(), 5u);
  EXPECT_EQ(firstTwo(ht), (std::set<std::string>{"/p/ht-notes.txt", "/p/readme.txt"}));
  // 合同 and 会谈 start with it; 采购合同 holds it inside.
  EXPECT_EQ(std::set<std::string>(ht.begin() + 2, ht.begin() + 4),
            (std::set<std::string>{"/p/合同.docx", "/p/会谈.txt"}));
  EXPECT_EQ(ht[4], "/p/采购合同.txt");
  EXPECT_EQ(ordered("hetong"), (std::vector<std::string>{"/p/合同.docx", "/p/采购合同.txt"}));
  // Capitals and the blank between syllables make no difference: the result equals that of
  // "hetong".
  EXPECT_EQ(ordered("He Tong"), (std::vector<std::string>{"/p/合同.docx", "/p/采购合同.txt"}));
  EXPECT_EQ(ordered("jdpd"), std::vector<std::string>{"/p/季度盘点.xlsx"});

  store::SearchOpts o;
  o.Exts = {".txt"};
  EXPECT_EQ(ordered("hetong", o), std::vector<std::string>{"/p/采购合同.txt"});
  // Resetting the options drops the previous filter; otherwise the .txt restriction would hide the
  // .docx file in later checks and could make an empty result pass for the wrong reason.
  o = {};
  o.Scope = store::SearchScope::Content;
  EXPECT_TRUE(ordered("hetong", o).empty());
  o = {};
  o.Scope = store::SearchScope::Name;
  EXPECT_EQ(ordered("jdpd", o), std::vector<std::string>{"/p/季度盘点.xlsx"});
  o = {};
  // The exact mode also looks names up by pinyin, here with a blank inside the query. The regex
  // and query-syntax modes checked next do not.
  o.Mode = store::SearchMode::Exact;
  EXPECT_EQ(ordered("he tong", o), (std::vector<std::string>{"/p/合同.docx", "/p/采购合同.txt"}));
  o.Mode = store::SearchMode::Regex;
  EXPECT_TRUE(ordered("hetong", o).empty());
  o.Mode = store::SearchMode::Fts;
  EXPECT_TRUE(ordered("hetong", o).empty());

  // A removed file leaves no pinyin behind.
  {
    auto existing = s.Existing();
    ASSERT_TRUE(existing);
    // The writer lives in this block only, so it is committed and destroyed before the next
    // search.
    auto w = store::Writer::Begin(s.database());
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->Delete(existing->at("/p/合同.docx")));
    ASSERT_TRUE(w->Commit());
  }
  EXPECT_EQ(ordered("hetong"), std::vector<std::string>{"/p/采购合同.txt"});
  // Of the five files left, three have Chinese names: 采购合同, 季度盘点 and 会谈. ht-notes.txt and
  // readme.txt have no row in this table.
  EXPECT_EQ(testutil::queryInt(dir.file("index.db"), "SELECT count(*) FROM name_pinyin").value_or(-1), 3);
  // FTS5 reports an error from this command when its index is inconsistent. The rank of 1 asks it
  // to compare the index with an external content table too, so a row deleted from only one side
  // would show.
  EXPECT_TRUE(testutil::queryInt(dir.file("index.db"),
                                 "INSERT INTO name_pinyin_fts(name_pinyin_fts, rank) VALUES('integrity-check', 1)"));
}

// An index from before the pinyin was kept gets it at the end of a run.
TEST(PinyinNames, IndexFromBeforeIsFilledByARun) {
  // The index and the indexed files have separate directories, so the run does not come across its
  // own database.
  TempDir dir, tree;
  const std::string db = dir.file("index.db");
  {
    // The store is closed at the end of this block, before the database is opened through a raw
    // handle to drop the tables.
    auto st = store::Store::Open(db);
    ASSERT_TRUE(st);
    testutil::seed(**st, {{"/p/合同.docx", "条款"}, {"/p/notes.txt", "x"}});
  }
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    // Dropping the fill table along with the other two removes the record of progress as well, so
    // the next open cannot take the pinyin as already filled.
    ASSERT_TRUE(store::sql::exec(h, "DROP TABLE name_pinyin_fts; DROP TABLE name_pinyin; DROP TABLE name_pinyin_fill;"));
    sqlite3_close(h);
  }
  auto st = store::Store::Open(db);
  ASSERT_TRUE(st);
  auto found = [&] {
    auto r = (*st)->Search("ht", {});
    EXPECT_TRUE(r);
    return r ? r->size() : 0;
  };
  // Opening the store again does not bring the pinyin back by itself; the file stays unfound until
  // a run.
  EXPECT_EQ(found(), 0u);
  tree.write("a.txt", "text");
  auto out = (*st)->IndexRoots({.Roots = {tree.path()}});
  EXPECT_FALSE(out.error);
  // The hit is /p/合同.docx, which lies outside the folder just indexed. The fill therefore covers
  // rows already in the index, not just files met in this run.
  EXPECT_EQ(found(), 1u);
  // The comparison is with the largest signed 64-bit integer, the value upto must hold once the
  // table is filled. It is made inside SQL, so the query yields 1 for equal, and -1 stands for a
  // query that gave no value.
  EXPECT_EQ(testutil::queryInt(db, "SELECT upto = 9223372036854775807 FROM name_pinyin_fill").value_or(-1), 1);
}

TEST(Folding, EachFormFoundFromTheOther) {
  testutil::TempDir dir;
  auto st = store::Store::Open(dir.file("index.db"));
  ASSERT_TRUE(st);
  // Each text has a form that differs from what a user would type: full-width letters, traditional
  // characters, the single character U+FB01 for "fi", an accent as its own code point, an
  // invisible soft hyphen and a curly apostrophe. ascii.txt is the plain partner of width.txt.
  testutil::seed(**st, {
      {"/f/width.txt", "订单编号 ＡＢＣ１２３ 已发货"},
      {"/f/ascii.txt", "order ABC123 shipped"},
      {"/f/trad.txt", "本公司軟件測試報告如下"},
      {"/f/lig.txt", "the \uFB01nance team"},
      {"/f/nfd.txt", "cafe\u0301 au lait"},
      {"/f/soft.txt", "soft\u00ADware update"},
      {"/f/quote.txt", "it\u2019s done"},
  });
  // Path and snippet are joined into one string with "|", so a single comparison checks both which
  // file was found and where the brackets stand.
  auto run = [&](const std::string& q, store::SearchMode m) {
    store::SearchOpts o;
    o.Mode = m;
    auto r = (*st)->Search(q, o);
    EXPECT_TRUE(r) << q << ": " << (r ? "" : r.error().message);
    std::vector<std::string> out;
    if (r) {
      for (auto& h : *r) out.push_back(h.Path + "|" + h.Snippet);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  using V = std::vector<std::string>;
  using M = store::SearchMode;
  struct Case {
    std::string query;
    M mode;
    V want;
  };
  // A match in folded text must be mapped back to whole characters of the original: the brackets
  // enclose the entire U+FB01, the combining accent after the "e" and the soft hyphen inside
  // "software". The regex rows show the opposite rule, where the simplified pattern finds nothing
  // in the traditional text.
  const std::vector<Case> cases = {
      {"ABC123", M::Normal, {"/f/ascii.txt|order [ABC123] shipped", "/f/width.txt|订单编号 [ＡＢＣ１２３] 已发货"}},
      {"ＡＢＣ１２３", M::Normal, {"/f/ascii.txt|order [ABC123] shipped", "/f/width.txt|订单编号 [ＡＢＣ１２３] 已发货"}},
      {"软件测试", M::Normal, {"/f/trad.txt|本公司[軟件測試]報告如下"}},
      {"软件", M::Normal, {"/f/trad.txt|本公司[軟件]測試報告如下"}},
      {"軟件測試報告", M::Exact, {"/f/trad.txt|本公司[軟件測試報告]如下"}},
      {"finance team", M::Exact, {"/f/lig.txt|the [\uFB01nance team]"}},
      {"café", M::Normal, {"/f/nfd.txt|[cafe\u0301] au lait"}},
      {"software", M::Normal, {"/f/soft.txt|[soft\u00ADware] update"}},
      {"it's", M::Normal, {"/f/quote.txt|[it\u2019s] done"}},
      {"\"软件测试\" OR finance", M::Fts, {"/f/lig.txt|the [\uFB01nance] team", "/f/trad.txt|本公司軟件測試報告如下..."}},
      // The pattern runs on the texts as they are; only its lookup folds.
      {"軟件測試", M::Regex, {"/f/trad.txt|本公司[軟件測試]報告如下"}},
      {"软件测试", M::Regex, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.query, c.mode), c.want) << c.query;
}

// Short CJK terms in the query syntax give what the scan gives: each
// query's hits are the set the normal mode's scan-equal answers make.
TEST_F(ShortTermEquality, FullTextSyntaxWithShortTermsAsTheScan) {
  using Set = std::set<std::string>;
  // Reduces each result to its path, the part before "|", because snippets may differ between the
  // modes. The high limit matters: if either side were cut short, the set operations below would
  // give wrong expectations.
  auto hits = [&](const std::string& q, store::SearchMode m, const char* scope = "") {
    store::SearchOpts o;
    o.Mode = m;
    o.Scope = *store::ParseSearchScope(scope);
    o.Limit = 100000;
    Set out;
    for (const auto& h : run(q, o)) out.insert(h.substr(0, h.find('|')));
    return out;
  };
  // The expected sets are built from single-term searches in the normal mode, so they are only as
  // good as that mode; SameHitsAsTheScan checks it against the scan.
  auto n = [&](const std::string& t, const char* scope = "") { return hits(t, store::SearchMode::Normal, scope); };
  // std::set_intersection needs both ranges sorted, which std::set provides.
  auto both = [](Set a, const Set& b) {
    Set out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
  };
  auto either = [](Set a, const Set& b) {
    a.insert(b.begin(), b.end());
    return a;
  };
  auto minus = [](Set a, const Set& b) {
    for (const auto& x : b) a.erase(x);
    return a;
  };
  // A word of three characters from the first line, for the trigram side.
  const std::string tri = "采购办";
  struct Case {
    std::string query;
    Set want;
  };
  // Each query is paired with the same logic written as set operations. Terms side by side mean
  // AND, and a column filter before parentheses applies to each term inside. The rows with tri mix
  // a term long enough for the trigram index with a short one, so answers from both sides must be
  // combined correctly.
  const std::vector<Case> cases = {
      {"合同", n("合同")},
      {"\"发票\"", n("发票")},
      {"合", n("合")},
      {"发*", n("发")},
      {"合同 OR 发票", either(n("合同"), n("发票"))},
      {"合同 发票", both(n("合同"), n("发票"))},
      {"合同 AND 工资", both(n("合同"), n("工资"))},
      {"合同 NOT 报告", minus(n("合同"), n("报告"))},
      {"(合同 OR 工资) NOT 发票", minus(either(n("合同"), n("工资")), n("发票"))},
      {"content: 工资", n("工资", "content")},
      {"name : 合", n("合", "name")},
      {"name : (合同 OR 报告)", either(n("合同", "name"), n("报告", "name"))},
      {"{name content} : 盘点", n("盘点")},
      {tri + " OR 工资", either(n(tri), n("工资"))},
      {"\"" + tri + "\" 合同", both(n(tri), n("合同"))},
      {"서울 OR 見積", either(n("서울"), n("見積"))},
  };
  size_t nonEmpty = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(hits(c.query, store::SearchMode::Fts), c.want) << c.query;
    nonEmpty += !c.want.empty();
  }
  // Guards against a comparison of empty sets. With 16 cases the bound is 13, so at least 14 must
  // have hits; a changed corpus that lost its matches would fail here.
  EXPECT_GT(nonEmpty, cases.size() - 3);
}

// Short CJK terms answered by the side index give exactly what the
// substring scan gives, over real Chinese, Japanese and Korean lines.
TEST_F(ShortTermEquality, SameHitsAsTheScan) {
  // Covers one and two characters, Korean, kana including half-width forms, characters beyond
  // U+FFFF that take four bytes, short terms next to longer or Latin ones, and words split by
  // blanks into single characters.
  std::vector<std::string> queries{"合同", "发票", "工资", "报告", "盘点", "合", "同", "々",
                                   "人人", "𠀀𠀁", "𪚥", "見積", "の", "서울", "계", "ｶﾀ",
                                   "ﾅ", "鑫淼", "淼", "合同 发票", "合同 HT-2024", "同 供应商",
                                   "UI 设计", "A股", "发 票", "价 格 单"};
  // Every pair and every character of a few lines, too.
  for (size_t l : {0u, 10u, 28u, 30u, 32u}) {
    const std::string& line = lines_[l];
    std::vector<std::string> chars;
    // Steps by the decoded length of each character, so a multi-byte character is never split. The
    // chosen indexes go up to 32, so the corpus needs at least 33 lines.
    for (size_t i = 0; i < line.size(); i += common::decodeAt(line, i).len) {
      chars.push_back(line.substr(i, common::decodeAt(line, i).len));
    }
    for (size_t i = 0; i < chars.size(); ++i) {
      if (store::isBigramTerm(chars[i])) queries.push_back(chars[i]);
      // Neighbours can include punctuation or Latin letters, so a pair is used only if the side
      // index accepts it as a term.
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
  // With a small limit the two ways must also agree on which three files are kept, not just on the
  // full set.
  few.Limit = 3;
  variants.push_back(few);

  // A flat list in loop order: for each query, one entry per variant. The second pass reads it
  // back by position, so both passes must nest and order their loops the same way.
  std::vector<std::vector<std::string>> indexed;
  size_t nonEmpty = 0;
  for (const auto& q : queries) {
    for (const auto& o : variants) {
      indexed.push_back(run(q, o));
      nonEmpty += !indexed.back().empty();
    }
  }
  // Equality of empty lists would prove little, so more than half of the searches must find
  // something.
  EXPECT_GT(nonEmpty, indexed.size() / 2);
  // The scan, as before the side index: it is not marked complete.
  ASSERT_TRUE(st_->ExecForTesting("UPDATE bigram_fill SET upto=0"));
  // The mark was cleared only after all indexed answers were stored; cleared earlier, both passes
  // would scan and the comparison would mean nothing.
  size_t k = 0;
  for (const auto& q : queries) {
    for (const auto& o : variants) {
      EXPECT_EQ(run(q, o), indexed[k]) << q << " scope=" << store::SearchScopeName(o.Scope) << " mode="
                                       << static_cast<int>(o.Mode) << " limit=" << o.Limit;
      ++k;
    }
  }
}

// Queries of thousands of characters, as pasted from a document: every
// mode still finds exactly the files that hold them (the indexes are
// asked about pieces of a long phrase, and the rows they give are
// checked), and past the limit a query is refused before any work.
TEST(LongQueries, FoundInEveryModeAndRefusedPastTheLimit) {
  TempDir dir;
  auto st = store::Store::Open(dir.file("index.db"));
  ASSERT_TRUE(st);
  // A fixed seed makes the texts the same in each run, as the standard defines the output of
  // mt19937.
  std::mt19937 rng(5);
  std::string zh;
  for (int i = 0; i < 9000; ++i) {
    // The values run from 0x4E00 to 0x7DFF, and each takes three bytes in UTF-8. So zh is 27000
    // bytes long and character i starts at byte 3 * i, which the offsets below rely on.
    common::appendUtf8(zh, static_cast<char32_t>(0x4E00 + rng() % 0x3000));
  }
  const std::vector<std::string> syllables{"ba", "ke", "lo", "mi", "nu", "pa", "re", "si", "to", "vu"};
  std::vector<std::string> words;
  for (int i = 0; i < 1300; ++i) {
    std::string w;
    // Two to four syllables of two letters give words of four to eight letters. None of the
    // syllables has a "z" or a "q", so "zqv" cannot turn up inside another word.
    for (int k = 0, n = 2 + static_cast<int>(rng() % 3); k < n; ++k) w += syllables[rng() % syllables.size()];
    words.push_back(w);
  }
  words[650] = "zqv";  // short: past the longest words, found as a substring
  // Puts a newline before the word at breakAt and blanks elsewhere. Zero means no newline at all,
  // since nothing is written before the first word.
  auto joinedWords = [&](const std::vector<std::string>& ws, size_t breakAt) {
    std::string out;
    for (size_t i = 0; i < ws.size(); ++i) {
      if (i > 0) out += i == breakAt ? '\n' : ' ';
      out += ws[i];
    }
    return out;
  };
  const std::string en = joinedWords(words, 0);
  // The word lengths are random: about six letters and a blank for 1300 words makes some 9100
  // characters. This stops the test if a changed seed or word count pushes the query past the
  // limit. The text is ASCII, so bytes equal characters.
  ASSERT_LE(en.size(), store::kMaxQueryChars);
  auto zhDecoy = zh;
  // Replaces character 4500 with another three-byte one, so length and offsets stay the same. The
  // full stop lies outside the generated range, so the decoy really differs.
  zhDecoy.replace(4500 * 3, 3, "。");  // same ends, another middle
  auto enDecoy = words;
  // Only the short word in the middle differs, so a search that dropped it in favour of longer
  // words would wrongly return the decoy.
  enDecoy[650] = "zqx";
  // The wrapped copies have one newline inside, after character 3200 of zh and before word 450 of
  // en. The exact and normal modes must see past it; a regex or a quoted phrase in the query
  // syntax must not. The decoys must not appear for any query in the table.
  testutil::seed(**st, {
      {"/l/zh.txt", "前言\n" + zh + "\n后记"},
      {"/l/zh-wrapped.txt", zh.substr(0, 3200 * 3) + "\n" + zh.substr(3200 * 3)},
      {"/l/zh-decoy.txt", zhDecoy},
      {"/l/en.txt", "Preface. " + en + " end"},
      {"/l/en-wrapped.txt", joinedWords(words, 450)},
      {"/l/en-decoy.txt", joinedWords(enDecoy, 0)},
  });
  auto paths = [&](const std::string& q, store::SearchMode mode, store::SearchScope scope) {
    store::SearchOpts o;
    o.Mode = mode;
    o.Scope = scope;
    auto r = (*st)->Search(q, o);
    EXPECT_TRUE(r) << store::SearchModeName(mode) << ": " << (r ? "" : r.error().message);
    std::set<std::string> out;
    for (const auto& h : r ? *r : std::vector<store::Hit>{}) out.insert(h.Path);
    return out;
  };
  using M = store::SearchMode;
  using S = std::set<std::string>;
  struct {
    M mode;
    std::string query;
    S want;
  } cases[] = {
      {M::Exact, zh, {"/l/zh.txt", "/l/zh-wrapped.txt"}},
      {M::Exact, en, {"/l/en.txt", "/l/en-wrapped.txt"}},
      {M::Normal, zh, {"/l/zh.txt", "/l/zh-wrapped.txt"}},
      {M::Normal, en, {"/l/en.txt", "/l/en-wrapped.txt"}},
      {M::Regex, zh, {"/l/zh.txt"}},
      {M::Regex, en, {"/l/en.txt"}},
      {M::Fts, "\"" + zh + "\"", {"/l/zh.txt"}},
  };
  for (const auto& c : cases) {
    for (auto scope : {store::SearchScope::All, store::SearchScope::Content}) {
      EXPECT_EQ(paths(c.query, c.mode, scope), c.want)
          << store::SearchModeName(c.mode) << " " << store::SearchScopeName(scope) << " "
          << c.query.substr(0, 30);
    }
    // The query syntax names its own columns.
    if (c.mode != M::Fts) {
      EXPECT_EQ(paths(c.query, c.mode, store::SearchScope::Name), S{}) << store::SearchModeName(c.mode);
    }
  }
  // Similarity has no exact set of hits to expect, so only the presence of the source file is
  // checked.
  EXPECT_TRUE(paths(zh, M::Semantic, store::SearchScope::All).count("/l/zh.txt"));

  // The limit counts characters, not bytes: the longest query allowed is
  // searched, one more character is refused in every mode.
  std::string longest;
  // The 9000 characters of zh are too few, so the index wraps round: positions 9000 to 9999 repeat
  // the first 1000. No file continues that way, so the search succeeds with no hits.
  for (size_t i = 0; i < store::kMaxQueryChars; ++i) longest += zh.substr((i % 9000) * 3, 3);
  EXPECT_EQ(paths(longest, M::Exact, store::SearchScope::All), S{});
  for (auto mode : {M::Normal, M::Exact, M::Regex, M::Fts, M::Semantic}) {
    store::SearchOpts o;
    o.Mode = mode;
    // 10001 characters here take 30001 bytes; the message must give the first number. The query is
    // also no valid match for any seeded text, so the error code, not an empty result, tells that
    // it was refused.
    auto r = (*st)->Search(longest + "x", o);
    ASSERT_FALSE(r) << store::SearchModeName(mode);
    EXPECT_EQ(r.error().code, common::ErrorCode::TooLong);
    EXPECT_EQ(r.error().message, "query too long: 10001 characters, at most 10000");
  }
}

}  // namespace
