// The preview's text cleaning, match search and grid helpers, without widgets.
#include <gtest/gtest.h>

#include "app/preview/preview_text.h"

namespace {

using namespace app::preview;
using store::SearchMode;

// The expectations below count std::u32string elements, one per code point, so UTF-8 literals are
// converted here first. An accent written as a combining mark therefore counts as an element of
// its own.
std::u32string u(const char* s) { return toU32(s); }
std::u32string rep(const char* s, size_t n) {
  std::u32string out;
  for (size_t i = 0; i < n; ++i) out += u(s);
  return out;
}

// Most rows pair a limit with its nearest neighbour, 39 against 40 characters or four separators
// against five, so moving a limit by one breaks a named row.
TEST(PreviewText, NoiseLineCases) {
  // 60 Latin-1 symbols and accented letters, no digit or ASCII letter.
  const std::u32string latin = rep("é©±¶", 15);
  std::u32string latinDigits = latin;
  // Replaces four characters with four digits, so the line stays 60 long and the digits alone
  // decide the result.
  latinDigits.replace(10, 4, U"2024");
  std::u32string latinThreeDigits = latin;
  latinThreeDigits.replace(10, 3, U"202");
  // 60 Han characters with five and four full-width commas.
  auto han = [](int commas) {
    std::u32string s = rep("字", 60);
    // Overwrites characters rather than inserting them: han(5) puts commas at 5, 15, 25, 35 and
    // 45, and the length stays 60.
    for (int i = 0; i < commas; ++i) s[static_cast<size_t>(5 + i * 10)] = U'，';
    return s;
  };
  struct Case {
    const char* name;
    std::u32string line;
    bool noise;
  } cases[] = {
      {"latin symbols", latin, true},
      {"four digits in a row keep it", latinDigits, false},
      {"three digits do not", latinThreeDigits, true},
      {"three ASCII letters keep it", latin.substr(0, 50) + U"abc" + latin.substr(0, 7), false},
      {"han with five separators", han(5), false},
      {"han with four separators", han(4), true},
      {"39 characters never", rep("é", 39), false},
      {"40 characters can be", rep("é", 40), true},
      {"fullwidth digits are digits", latin.substr(0, 50) + u("２０２４"), false},
      {"plain prose", rep("a b ", 20), false},
  };
  for (const auto& c : cases) EXPECT_EQ(noiseLine(c.line), c.noise) << c.name;
}

TEST(PreviewText, ReadablePreviewKeepsOneLineAndAllDebris) {
  const std::u32string debris = rep("é©", 30);
  EXPECT_EQ(readablePreview(debris), debris);  // one line: never filtered
  // Both lines are noise, so filtering would leave nothing; the text then comes back unfiltered
  // instead of as an empty preview.
  const std::u32string all = debris + U"\n" + debris;
  EXPECT_EQ(readablePreview(all), all);
  // The dropped line takes its own break with it. The CR LF after the first line survives, so the
  // two remaining lines are neither joined nor separated by a blank one.
  EXPECT_EQ(readablePreview(u("第一行\r\n") + debris + u("\n最后")), u("第一行\r\n最后"));
}

TEST(PreviewText, ShownTextCutsFiltersOnlyStringsPassKindsAndUsesCrLf) {
  const std::string big(250000, 'x');
  const auto shown = shownText(big, ".txt");
  // The notice comes on top of the 200000 characters kept and starts on a line of its own. The
  // next check has exactly 200000 characters, which is not over the limit and adds no notice.
  EXPECT_EQ(shown, std::u32string(200000, U'x') + u("\r\n…（预览已截断，文件内容较长）"));
  EXPECT_EQ(shownText(std::string(200000, 'x'), ".txt").size(), 200000u);

  // A Word paragraph of 200 Han characters with 10 commas is one line: prose.
  std::string prose;
  // A comma falls at 19, 39 and so on up to 199, ten in all. That is sparse enough for the noise
  // filter to drop the line, which makes it a probe for the kinds that are filtered.
  for (int i = 0; i < 200; ++i) prose += (i % 20 == 19) ? "，" : "文";
  const std::string text = "标题\n" + prose + "\n结尾";
  EXPECT_EQ(shownText(text, ".docx"), u("标题\r\n") + toU32(prose) + u("\r\n结尾"));
  EXPECT_EQ(shownText(text, ".pdf"), shownText(text, ".txt"));
  // The strings pass over old binaries is cleaned as before; the text of
  // the Word and PowerPoint readers is shown whole.
  EXPECT_EQ(shownText(text, ".xlsb"), u("标题\r\n结尾"));
  // The same extension can go either way: with this first line .doc and .PPT text is filtered like
  // .xlsb, without it the prose line stays as it does for .docx.
  const std::string fallback = "Root Entry\n" + text;
  EXPECT_EQ(shownText(fallback, ".doc"), u("Root Entry\r\n标题\r\n结尾"));
  EXPECT_EQ(shownText(fallback, ".PPT"), u("Root Entry\r\n标题\r\n结尾"));
  EXPECT_EQ(shownText(text, ".doc"), shownText(text, ".docx"));
  EXPECT_EQ(shownText(text, ".ppt"), shownText(text, ".docx"));
  // Mixed breaks come out uniform, and a CR LF already present does not get a second CR.
  EXPECT_EQ(shownText("a\r\nb\nc", ".txt"), u("a\r\nb\r\nc"));
}

TEST(PreviewText, KindsAndNames) {
  EXPECT_TRUE(gridKind("/d/BOOK.XLSX"));
  EXPECT_TRUE(gridKind("C:\\d\\a.Et"));
  EXPECT_TRUE(gridKind("/d/a.xlsm"));
  EXPECT_TRUE(gridKind("/d/a.ods"));
  EXPECT_TRUE(gridKind("/d/a.FODS"));
  EXPECT_TRUE(gridKind("/d/a.xls"));
  EXPECT_FALSE(gridKind("/d/a.xlsb"));
  // Only the last path component counts, so a dot in a folder name gives the file no extension.
  EXPECT_FALSE(gridKind("/d.xlsx/readme"));
  EXPECT_EQ(extOfPath("/d.x/a.PDF"), ".pdf");
  EXPECT_EQ(shortName(std::string(42, 'n')), std::string(42, 'n'));
  EXPECT_EQ(shortName(std::string(43, 'n')), std::string(42, 'n') + "…");
  std::string han;
  for (int i = 0; i < 43; ++i) han += "名";
  // The limit of 42 is in characters, not bytes. This character takes three bytes in UTF-8, so the
  // expected cut is at byte 126 and does not split one.
  EXPECT_EQ(shortName(han), han.substr(0, 42 * 3) + "…");
}

TEST(PreviewText, FirstWordInAnyCase) {
  const std::u32string text = u("report 2024, REPORT and Report; 2024");
  // Only the first word of the query is looked for: "report" is found at 0, 13 and 24, while
  // neither 2024 is marked.
  EXPECT_EQ(findMatches(text, "Report 2024", SearchMode::Normal),
            (std::vector<MatchSpan>{{0, 6}, {13, 6}, {24, 6}}));
  EXPECT_EQ(findMatches(text, "  ", SearchMode::Normal), std::vector<MatchSpan>{});
  // The search goes on after the end of a match, so matches do not overlap: 0 and 2, but not 1.
  EXPECT_EQ(findMatches(u("aaaa"), "aa", SearchMode::Exact),
            (std::vector<MatchSpan>{{0, 2}, {2, 2}}));
}

TEST(PreviewText, MatchesUnderFoldingCoverTheDocumentsCharacters) {
  // Spans refer to the shown text, not its folded form. Here 软 is at 2, CR LF at 3 and 4, two
  // blanks at 5 and 6 and 件 at 7, so 软件 covers 2 to 7, a length of 6. In the ligature row two
  // folded letters f come from one character, which must give one span, not two.
  const std::u32string wrapped = shownText("文档软\n  件包", ".txt");  // 文档软\r\n  件包
  const std::vector<MatchSpan> none;
  struct Case {
    const char* name;
    std::u32string text;
    const char* query;
    SearchMode mode;
    std::vector<MatchSpan> want;
  } cases[] = {
      {"full-width letters and digits", u("型号ＡＢＣ１２３号"), "abc123", SearchMode::Normal, {{2, 6}}},
      {"full-width query", u("x ABC123"), "ＡＢＣ", SearchMode::Exact, {{2, 3}}},
      {"traditional text", u("軟件下載，软件"), "软件", SearchMode::Normal, {{0, 2}, {5, 2}}},
      {"traditional query", u("下载软件"), "軟件", SearchMode::Fts, {{2, 2}}},
      {"typographic apostrophe", u("it’s here"), "It's", SearchMode::Normal, {{0, 4}}},
      {"decomposed text", u("Cafe\u0301 au lait"), "café", SearchMode::Semantic, {{0, 5}}},
      {"decomposed query", u("the café"), "CAFE\u0301", SearchMode::Normal, {{4, 4}}},
      {"soft hyphen inside", u("soft\u00ADware"), "software", SearchMode::Normal, {{0, 9}}},
      {"ignorables after are left out", u("ab\u200B\u00AD cd"), "ab", SearchMode::Normal, {{0, 2}}},
      {"a ligature matched in part, once", u("\uFB03x \uFB01"), "f", SearchMode::Normal, {{0, 1}, {3, 1}}},
      {"ligature", u("a \uFB01le"), "file", SearchMode::Exact, {{2, 3}}},
      {"wrapped CJK word", wrapped, "软件", SearchMode::Normal, {{2, 6}}},
      {"wrapped CJK word, exact", wrapped, "软件包", SearchMode::Exact, {{2, 7}}},
      {"wrapped, as fts finds nothing", wrapped, "软件", SearchMode::Fts, none},
      {"blanks before the break", u("软 \u3000\r\n件"), "軟件", SearchMode::Normal, {{0, 6}}},
      {"two breaks", u("软\r\n\r\n件"), "软件", SearchMode::Normal, none},
      {"no break between Latin letters", u("ab\r\ncd"), "abcd", SearchMode::Normal, none},
      {"a different character", u("軟體"), "软件", SearchMode::Normal, none},
  };
  for (const auto& c : cases) EXPECT_EQ(findMatches(c.text, c.query, c.mode), c.want) << c.name;

  std::string many;
  for (int i = 0; i < 800; ++i) many += "軟件\n";
  // The cap holds on the folding path too: 800 traditional spellings match the simplified query,
  // and 500 are returned.
  EXPECT_EQ(findMatches(shownText(many, ".txt"), "软件", SearchMode::Normal).size(), 500u);
}

TEST(PreviewText, RegexSpansInCharacters) {
  const std::u32string text = u("合同 12 号，金额 3456 元");
  // The regex result must be turned from bytes into characters: "12" starts at byte 7 in UTF-8,
  // after two three-byte characters and a blank, but at character 3.
  EXPECT_EQ(findMatches(text, "[0-9]+", SearchMode::Regex),
            (std::vector<MatchSpan>{{3, 2}, {11, 4}}));
  // An invalid pattern gives no matches in text. The grid search differs and falls back to the
  // first word.
  EXPECT_EQ(findMatches(text, "(12", SearchMode::Regex), std::vector<MatchSpan>{});
  // Empty matches advance by one character and do not loop.
  EXPECT_EQ(findMatches(u("合a"), "x*", SearchMode::Regex),
            (std::vector<MatchSpan>{{0, 0}, {1, 0}, {2, 0}}));
}

TEST(PreviewText, AtMost500Matches) {
  std::string text;
  for (int i = 0; i < 800; ++i) text += "季度 ";
  // Both the plain and the regex search have to stop at the cap.
  EXPECT_EQ(findMatches(toU32(text), "季度", SearchMode::Normal).size(), 500u);
  EXPECT_EQ(findMatches(toU32(text), "季度", SearchMode::Regex).size(), 500u);
}

TEST(PreviewText, CrLfAndLfGiveTheSamePositions) {
  const auto a = shownText("一\r\n二 key\r\nkey", ".txt");
  const auto b = shownText("一\n二 key\nkey", ".txt");
  EXPECT_EQ(findMatches(a, "key", SearchMode::Normal), findMatches(b, "key", SearchMode::Normal));
  // The view holds single LF breaks: each CR LF counts one unit there,
  // and a character outside the BMP two.
  const auto shown = shownText("a\n𝄞key", ".txt");
  const auto spans = findMatches(shown, "key", SearchMode::Normal);
  // The shown text is a, CR, LF, 𝄞, key, so key starts at 4. In the view the break shrinks by one
  // unit and 𝄞 grows by one, so the start is 4 again. The second number of a ViewSpan is the end,
  // 7, not a length.
  ASSERT_EQ(spans, (std::vector<MatchSpan>{{4, 3}}));
  EXPECT_EQ(toViewUnits(shown, spans), (std::vector<ViewSpan>{{4, 7}}));
}

TEST(PreviewText, ColumnLetters) {
  const std::pair<int, const char*> cases[] = {
      {0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {127, "DX"}, {701, "ZZ"}, {702, "AAA"}};
  for (auto [c, letters] : cases) EXPECT_EQ(columnLetters(c), letters) << c;
}

TEST(PreviewText, ColumnWidthsFromTheFirst60Rows) {
  Rows rows(70, std::vector<std::string>{"", "", ""});
  rows[3][0] = "五个汉字啊";
  rows[5][2] = std::string(100, 'x');
  rows[65][1] = std::string(100, 'x');  // row 66: does not count
  rows[1].resize(1);                    // rows without the cell are skipped
  // Five wide characters land between the floor of 64 and the ceiling of 320, so this is the check
  // that sees the measured width itself.
  EXPECT_EQ(gridColWidth(rows, 0), 110);
  EXPECT_EQ(gridColWidth(rows, 1), 64);
  EXPECT_EQ(gridColWidth(rows, 2), 320);
  // A column that no row reaches gets the minimum width instead of reading past the end of a row.
  EXPECT_EQ(gridColWidth(rows, 9), 64);
  EXPECT_EQ(gridColWidth({{"\xff\xfe"}}, 0), 64);  // 4: two invalid bytes
  // The widest row decides the count, up to 128 columns.
  EXPECT_EQ(gridCols({{"a"}, std::vector<std::string>(200, "b")}), 128);
}

TEST(PreviewText, GridMatches) {
  Rows rows{{"2024 年", "", "x"}, {"无", "Q2024"}, {"(2024"}};
  const std::vector<GridRef> all{{0, 0}, {1, 1}, {2, 0}};
  EXPECT_EQ(findGridMatches(rows, "2024 其它", SearchMode::Normal), all);
  // A GridRef is row, then column, both from zero. The case of the letter is ignored, and the
  // longer word leaves out the cells with a bare 2024.
  EXPECT_EQ(findGridMatches(rows, "q2024", SearchMode::Normal), (std::vector<GridRef>{{1, 1}}));
  // The anchor applies to each cell's own text, so Q2024 and (2024 do not match.
  EXPECT_EQ(findGridMatches(rows, "^2024", SearchMode::Regex), (std::vector<GridRef>{{0, 0}}));
  // An invalid pattern falls back to its first word.
  EXPECT_EQ(findGridMatches(rows, "(2024", SearchMode::Regex), (std::vector<GridRef>{{2, 0}}));
  EXPECT_TRUE(findGridMatches(rows, " ", SearchMode::Normal).empty());
  // Cells are folded like the text preview: the simplified word broken over two lines inside a
  // cell still matches the traditional query.
  EXPECT_EQ(findGridMatches({{"型号ＡＢＣ", "軟件"}, {"软\n件"}}, "軟件", SearchMode::Normal),
            (std::vector<GridRef>{{0, 1}, {1, 0}}));
  Rows many(30, std::vector<std::string>(100, "hit"));
  // There are 3000 matching cells, and the grid has its own cap of 2000, apart from the 500 for
  // text.
  EXPECT_EQ(findGridMatches(many, "hit", SearchMode::Normal).size(), 2000u);
}

}  // namespace
