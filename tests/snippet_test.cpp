/*
 * Checks that a snippet brackets the match within at most 28 characters of context per side, or
 * gives the text's start when no term occurs.
 */
#include <gtest/gtest.h>

#include <string>

#include "store/search/snippet.h"

namespace {

TEST(Snippet, MakeAndAround) {
  const std::string text = "The first line\nhas a Report inside it and then goes on for quite a while more text";
  // The absent first term is passed over, and case is ignored.
  EXPECT_EQ(store::makeSnippet(text, {"missing", "report"}),
            "The first line has a [Report] inside it and then goes on ...");
  EXPECT_EQ(store::makeSnippet("short text", {"zzz"}), "short text...");
  const std::string longText(100, 'x');
  EXPECT_EQ(store::makeSnippet(longText + "中文", {"中"}),
            "..." + std::string(28, 'x') + "[中]文");
  EXPECT_EQ(store::makeSnippet(longText, {"q"}), std::string(60, 'x') + "...");
  // Offsets count bytes, end exclusive: 中文 fills 3 to 9.
  EXPECT_EQ(store::snippetAround("abc中文def", 3, 9), "abc[中文]def");
  EXPECT_EQ(store::snippetAround(longText + "!" + longText, 100, 101),
            "..." + std::string(28, 'x') + "[!]" + std::string(28, 'x') + "...");
}

}  // namespace
