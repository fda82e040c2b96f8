/*
 * Checks that narrowing a regular expression search through an index loses no hits and adds none.
 * The test reads all rows back from the store, matches each pattern over them with RE2 directly,
 * and compares the names with what the store's own search gives in each scope. It also pins which
 * patterns are narrowed at all, since a prefilter that is always empty would pass the comparison.
 */
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/search/regex.h"
#include "cjk_corpus.h"

namespace {

// Regular expressions narrowed through the trigram index find exactly the
// rows a match over every row finds.
TEST_F(ShortTermEquality, RegexPrefilterKeepsTheHits) {
  // These rows are added to those of the fixture. The Kelvin sign and the long s match k and s
  // when RE2 ignores case, so an index folding letters differently would lose the last row for
  // "(?i)kelvin" and "(?i)some".
  testutil::seed(*st_, {{"/en/inventory-check.txt", "Inventory-Check SC-00012345 done\nnext line"},
                        {"/en/b.txt", "inventory-check list\nSC-0001234x"},
                        {"/en/c.txt", "INVENTORY check, sc-00012349"},
                        {"/en/kelvin.txt", "\u212Aelvin scale and ſome long s"}});
  struct Case {
    const char* pattern;
    bool narrowed;  // whether the index narrows it
  };
  // Narrowing needs at least three characters in a row that a match must contain. "合同" has two;
  // "(合同|发票)编号" gives four either way; in "a|bcd" the short branch spoils it. The patterns with a
  // newline escape are not narrowed, although "docx" alone would be long enough.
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
    // An empty pattern matches every row, and the limit is set far above their number.
    auto all = st_->Search("", {.Limit = 100000, .Mode = store::SearchMode::Regex});
    ASSERT_TRUE(all);
    for (const auto& h : *all) rows.emplace_back(h.Name, h.Content);
  }
  for (const auto& c : cases) {
    EXPECT_EQ(!store::RegexPrefilter(c.pattern, store::SearchScope::All).empty(), c.narrowed) << c.pattern;
    RE2 re(c.pattern);
    ASSERT_TRUE(re.ok()) << c.pattern;
    for (const char* scope : {"", "name", "content"}) {
      // A multiset, so that a row returned twice, or lost beside another of the same name, still
      // shows.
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
      o.Scope = *store::ParseSearchScope(scope);
      o.Limit = 100000;
      auto r = st_->Search(c.pattern, o);
      ASSERT_TRUE(r) << c.pattern;
      for (const auto& h : *r) got.insert(h.Name);
      EXPECT_EQ(got, expected) << c.pattern << " scope=" << scope;
    }
  }
}

}  // namespace
