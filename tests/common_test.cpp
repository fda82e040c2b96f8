#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/fault_guard.h"
#include "common/fold.h"
#include "common/hex.h"
#include "common/pinyin.h"
#include "common/strfmt.h"
#include "common/byte_size.h"
#include "common/date_range.h"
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

// Each form a Chinese document mixes folds to the one a query is typed in,
// and a query typed in the other form folds alike.
TEST(Fold, EachFormToItsPlainOne) {
  struct Case {
    const char* in;
    const char* folded;
  };
  for (const Case& c : {
           Case{"ABC123", "ABC123"},
           Case{"ＡＢＣ１２３", "ABC123"},              // full-width forms
           Case{"合同\u3000编号", "合同 编号"},           // ideographic space
           Case{"\uFB01nance", "finance"},              // ligature
           Case{"\u2460\u00B2", "12"},                  // circled and superscript digits
           Case{"cafe\u0301", "caf\u00E9"},              // NFD to NFC
           Case{"caf\u00E9", "caf\u00E9"},
           Case{"soft\u00ADware zero\u200Bwidth", "software zerowidth"},
           Case{"\uFEFFbom", "bom"},
           Case{"it\u2019s \u201Cquoted\u201D", "it's \"quoted\""},
           Case{"軟件測試", "软件测试"},                   // traditional to simplified
           Case{"软件测试", "软件测试"},
           Case{"財務報表 ＰＤＦ", "财务报表 PDF"},
           Case{"Straße", "Straße"},                      // case is left alone
           Case{"bad\xFF" "byte", "bad\xFF" "byte"},     // invalid bytes kept
           Case{"", ""},
       }) {
    EXPECT_EQ(common::foldText(c.in), c.folded) << c.in;
    EXPECT_EQ(common::foldText(c.folded), c.folded) << c.folded;  // folding again changes nothing
    EXPECT_EQ(common::foldWithOrigin(c.in).text, c.folded) << c.in;
  }
  EXPECT_TRUE(common::foldsToItself("plain ascii"));
  EXPECT_TRUE(common::foldsToItself("软件"));
  EXPECT_FALSE(common::foldsToItself("軟件"));
}

// Every folded byte leads back to the character it came from, so that a
// match found in the folded text is shown on the document's own characters.
TEST(Fold, OffsetsLeadBackToTheOriginal) {
  const std::string in = "价格：ＡＢＣ１２３ caf" "e\u0301 so\u00ADft 軟件";
  const common::FoldedText f = common::foldWithOrigin(in);
  ASSERT_EQ(f.text, "价格:ABC123 caf\u00E9 soft 软件");  // the full-width colon too
  ASSERT_EQ(f.origin.size(), f.text.size() + 1);
  auto originalOf = [&](const std::string& part) {
    const size_t at = f.text.find(part);
    EXPECT_NE(at, std::string::npos) << part;
    const size_t from = f.originOf(at), to = f.originOf(at + part.size());
    return in.substr(from, to - from);
  };
  EXPECT_EQ(originalOf("ABC123"), "ＡＢＣ１２３");
  EXPECT_EQ(originalOf("B"), "Ｂ");
  EXPECT_EQ(originalOf("caf"), "caf");
  EXPECT_EQ(originalOf("soft"), "so\u00ADft");
  EXPECT_EQ(originalOf("软件"), "軟件");
  EXPECT_EQ(f.originOf(f.text.size()), in.size());
  // Unchanged text keeps no table: offsets are themselves.
  const common::FoldedText same = common::foldWithOrigin("软件 abc");
  EXPECT_TRUE(same.origin.empty());
  EXPECT_EQ(same.originOf(3), 3u);
}

}  // namespace

// Names found by pinyin: initials, whole syllables joined or apart, any
// reading of a character with several, from the name's start (2) or from
// a Han character or word inside it (1).
TEST(Pinyin, NamesMatchedByInitialsAndSyllables) {
  const struct {
    const char* name;
    const char* query;
    int expected;
  } cases[] = {
      {"合同.docx", "ht", 2},          {"合同.docx", "hetong", 2},
      {"合同.docx", "he tong", 2},     {"合同.docx", "HeTong", 2},
      {"合同.docx", "het", 2},         {"合同.docx", "hetongdocx", 0},
      {"合同.docx", "hx", 0},          {"合同.docx", "tongh", 0},
      {"季度盘点.xlsx", "jdpd", 2},    {"季度盘点.xlsx", "jidupandian", 2},
      {"季度盘点.xlsx", "jidu pan", 2},  {"采购合同.docx", "ht", 1},
      {"采购合同.docx", "cght", 2},    {"銀行流水.pdf", "yhls", 2},
      {"银行流水.pdf", "yxls", 2},     {"重庆出差.txt", "cq", 2},
      {"重庆出差.txt", "zq", 2},       {"张三简历.doc", "zs", 2},
      {"张三简历.doc", "zhs", 2},      {"张三简历.doc", "zhangsanjianli", 2},
      {"2024年度报告.pdf", "ndbg", 2}, {"report合同v2.docx", "rht", 2},
      {"report合同v2.docx", "ht", 1},  {"abc合同.txt", "bcht", 0},
      {"readme.txt", "re", 0},         {"绿色.txt", "lvse", 2},
  };
  for (const auto& c : cases) {
    const std::string letters = common::pinyinLetters(c.query);
    ASSERT_FALSE(letters.empty()) << c.query;
    EXPECT_EQ(common::pinyinMatch(common::pinyinKey(c.name), letters), c.expected)
        << c.name << " / " << c.query << " key " << common::pinyinKey(c.name);
  }
  EXPECT_EQ(common::pinyinKey("readme.txt"), "");
  EXPECT_EQ(common::pinyinKey("合同 (2).docx"), "he|ge tong / docx");
  // Initials and syllables are not mixed.
  EXPECT_EQ(common::pinyinMatch(common::pinyinKey("季度盘点"), "jdpan"), 0);
  // Every match is a substring of a spelling, for each reading.
  EXPECT_EQ(common::pinyinSpellings(common::pinyinKey("银行 张三.txt")),
            "yx yinxing yh yinhang yinheng zs zhs zhangsan t txt");
  for (const auto& c : cases) {
    if (c.expected == 0) continue;
    const std::string spellings = common::pinyinSpellings(common::pinyinKey(c.name));
    const std::string letters = common::pinyinLetters(c.query);
    bool inOne = false;
    for (size_t a = 0; a < spellings.size();) {
      size_t b = spellings.find(' ', a);
      if (b == std::string::npos) b = spellings.size();
      inOne = inOne || spellings.substr(a, b - a).find(letters) != std::string::npos;
      a = b + 1;
    }
    EXPECT_TRUE(inOne) << c.name << " / " << c.query << ": " << spellings;
  }
}

TEST(Pinyin, OnlyLettersWithSingleBlanksArePinyin) {
  const struct {
    const char* query;
    const char* letters;
  } cases[] = {{"he tong", "hetong"}, {" HT ", "ht"}, {"he  tong", ""}, {"h", ""},
               {"ht1", ""},           {"合同", ""},   {"a-b", ""},       {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(common::pinyinLetters(c.query), c.letters) << c.query;
  EXPECT_EQ(common::pinyinLetters(std::string(65, 'a')), "");
  // A key of many alike units, where every unit may take one letter or
  // two: the search for a match that is not there ends all the same.
  std::string many;
  for (int i = 0; i < 80; ++i) many += "aa ";
  EXPECT_EQ(common::pinyinMatch(many + "/", std::string(63, 'a') + "b"), 0);
  // Keys not of the program's making (an edited index) match nothing wrongly.
  for (const char* key : {"", "/", "|", "a||b", " ", "a  b", "|| /", "he|"}) {
    (void)common::pinyinSpellings(key);
    EXPECT_LE(common::pinyinMatch(key, "ab"), 2) << key;
  }
}

namespace {

// Runs the test body in a named time zone, and puts the old one back.
class InZone {
 public:
  explicit InZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~InZone() {
    if (old_) setenv("TZ", old_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

}  // namespace

TEST(DateRange, PresetsStartAtLocalMidnight) {
  using common::DatePreset;
  using common::TimeRange;
  InZone zone("Asia/Shanghai");
  const int64_t mar15 = 1710432000, mar14 = 1710345600;  // local midnights
  struct Case {
    DatePreset preset;
    int64_t now;
    TimeRange want;
  };
  const std::vector<Case> cases{
      {DatePreset::Any, mar15, {}},
      {DatePreset::Today, mar15, {mar15, {}}},          // the first second of the day
      {DatePreset::Today, mar15 - 1, {mar14, {}}},      // the last second of the one before
      {DatePreset::Last7Days, mar15 + 3600, {1709913600, {}}},   // from 3月9日: today and six before
      {DatePreset::Last30Days, mar15 + 3600, {1707926400, {}}},  // from 2月15日 of a leap year
      {DatePreset::ThisYear, mar15, {1704038400, {}}},
      {DatePreset::LastYear, mar15, {1672502400, 1704038400}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::presetRange(c.preset, c.now), c.want)
        << static_cast<int>(c.preset) << " at " << c.now;
  }
  // A custom range covers its last day whole; no last day means today.
  EXPECT_EQ(common::daysRange({2024, 3, 14}, common::Ymd{2024, 3, 14}, 0),
            (TimeRange{mar14, mar15}));
  EXPECT_EQ(common::daysRange({2024, 3, 14}, std::nullopt, mar15 + 7200),
            (TimeRange{mar14, mar15 + 86400}));
}

TEST(DateRange, DaysAcrossDaylightSavingStayWhole) {
  InZone zone("Europe/Berlin");
  const int64_t noonMar31 = 1711879200;  // clocks went forward at 02:00 that day
  EXPECT_EQ(common::presetRange(common::DatePreset::Last7Days, noonMar31).from, 1711321200);
  EXPECT_EQ(common::daysRange({2024, 3, 31}, common::Ymd{2024, 3, 31}, 0),
            (common::TimeRange{1711839600, 1711922400}));  // a 23-hour day
}

TEST(DateRange, IsoDates) {
  const std::vector<std::pair<std::string, std::optional<common::Ymd>>> cases{
      {"2024-02-29", common::Ymd{2024, 2, 29}},
      {"1999-12-31", common::Ymd{1999, 12, 31}},
      {"2023-02-29", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-00-10", std::nullopt},
      {"2024-2-01", std::nullopt},
      {"2024/02/01", std::nullopt},
      {"2024-02-01x", std::nullopt},
      {"+024-02-01", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(common::parseIsoDate(text), want) << text;
}

TEST(ByteSize, SuffixesAndFractions) {
  using common::kKiB;
  using common::kMiB;
  const std::vector<std::pair<std::string, std::optional<int64_t>>> cases{
      {"0", 0},
      {"512", 512},
      {"512B", 512},
      {"100K", 100 * kKiB},
      {"100kb", 100 * kKiB},
      {"1.5M", kMiB + kMiB / 2},
      {"16MiB", 16 * kMiB},
      {"2G", 2 * common::kGiB},
      {"1.5", std::nullopt},  // no fractions of a byte
      {"-1", std::nullopt},
      {"K", std::nullopt},
      {"1.M", std::nullopt},
      {"10 M", std::nullopt},
      {"10T", std::nullopt},
      {"10Mx", std::nullopt},
      {"9999999999999999G", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(common::parseByteSize(text), want) << text;
}

TEST(ByteSize, PresetsCoverEverySizeOnce) {
  using common::SizePreset;
  const SizePreset presets[] = {SizePreset::Under100K, SizePreset::From100KTo1M,
                                SizePreset::From1MTo16M, SizePreset::Over16M};
  for (int64_t size : {int64_t{0}, 100 * common::kKiB - 1, 100 * common::kKiB, common::kMiB,
                       common::kMiB + 1, 16 * common::kMiB, 16 * common::kMiB + 1}) {
    int in = 0;
    for (auto p : presets) {
      const auto r = common::presetRange(p);
      in += (!r.min || size >= *r.min) && (!r.max || size <= *r.max);
    }
    EXPECT_EQ(in, 1) << size;
  }
  EXPECT_EQ(common::presetRange(SizePreset::Any), common::SizeRange{});
}
