#include <gtest/gtest.h>

#include <stdexcept>

#include "common/fault_guard.h"
#include "common/hex.h"
#include "common/strfmt.h"
#include "common/utf8.h"

namespace {

TEST(Utf8, InvalidBytesCountAsOneCharacterEach) {
  struct Case {
    std::string in;
    size_t chars;
    std::string first2;
  };
  const Case cases[] = {
      {"ab", 2, "ab"},
      {"中文字", 3, "中文"},
      {"\xE4\xB8", 2, "\xEF\xBF\xBD\xEF\xBF\xBD"},           // truncated sequence
      {"\xC0\xAF" "x", 3, "\xEF\xBF\xBD\xEF\xBF\xBD"},       // overlong
      {"\xED\xA0\x80", 3, "\xEF\xBF\xBD\xEF\xBF\xBD"},       // encoded surrogate
      {"\xF4\x90\x80\x80", 4, "\xEF\xBF\xBD\xEF\xBF\xBD"},   // above U+10FFFF
      {"\xF0\x9F\x98\x80" "a", 2, "\xF0\x9F\x98\x80" "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::countChars(c.in), c.chars) << c.in;
    EXPECT_EQ(common::firstChars(c.in, 2), c.first2) << c.in;
    EXPECT_TRUE(common::validUtf8(common::firstChars(c.in, 2)));
  }
}

TEST(Utf8, CollapseSpace) {
  EXPECT_EQ(common::collapseSpace(" \t a \n\n b\u3000c\u00A0 "), "a b c");
  EXPECT_EQ(common::collapseSpace("\xFF  x"), "\xFF x");  // invalid bytes kept as they are
  EXPECT_EQ(common::collapseSpace(""), "");
}

TEST(Hex, DigitValues) {
  const std::pair<char, int> cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10},
                                        {'F', 15}, {'g', -1}, {'G', -1}, {'/', -1}, {':', -1},
                                        {' ', -1}, {'\0', -1}};
  for (const auto& [c, v] : cases) EXPECT_EQ(common::hexDigit(c), v) << int(c);
}

TEST(FaultGuard, ExceptionsBecomeNamedErrors) {
  auto ok = common::guardFaults("x panic: ", [] { return common::Result<int>(7); });
  EXPECT_EQ(ok.value_or(0), 7);
  auto thrown = common::guardFaults("x panic: ", []() -> common::Result<int> {
    throw std::runtime_error("broke");
  });
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().message, "x panic: broke");
  auto odd = common::guardFaults("x panic: ", []() -> common::Result<int> { throw 3; });
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().message, "x panic: unknown fault");
}

TEST(Strfmt, FormatsAndQuotes) {
  EXPECT_EQ(common::strfmt("%s=%d", "n", 42), "n=42");
  EXPECT_EQ(common::strfmt("%s", std::string(1000, 'x').c_str()).size(), 1000u);
  EXPECT_EQ(common::quote("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\x01\"");
}

}  // namespace
