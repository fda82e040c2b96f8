#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/utf8.h"
#include "extract/pdf_layout.h"
#include "extract/pdf_reader.h"
#include "extract/pdf_text.h"
#include "extract/readers.h"
#include "extract/text.h"
#include "platform/files.h"
#include "pdf_hostile.h"
#include "pdf_writer.h"
#include "test_util.h"

using extract::TextBlock;
using extract::TextRun;
using testutil::fixture;
using testutil::TempDir;

// For fonts a PDF does not embed, poppler asks fontconfig, whose caches
// live until the process ends; they are not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

#if defined(__SANITIZE_ADDRESS__)
// The readers fork children while other threads of the test free memory.
// A child forked while one of them held ASan's quarantine lock would spin
// on it for ever; without the quarantine, a free takes no such lock.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=0"; }
#endif

namespace {

// One line of ASCII characters, each advance wide, the first at x.
std::vector<TextRun> line(std::string_view s, double x, double y, double advance = 5,
                          double fontSize = 10) {
  std::vector<TextRun> runs;
  for (char c : s) {
    runs.push_back({std::string(1, c), x, y, advance, fontSize});
    x += advance;
  }
  return runs;
}

void append(std::vector<TextRun>& to, const std::vector<TextRun>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

std::string render(const std::vector<TextRun>& block) {
  std::string out;
  extract::renderTextBlock(block, out);
  return out;
}

std::string layout(const std::vector<TextRun>& runs, double mediaBoxWidth) {
  std::string out;
  extract::layoutPage(runs, mediaBoxWidth, out);
  return out;
}

// ---- layout on runs built here ----

TEST(PdfLayout, PageWidth) {
  const auto runs = line("abc", 100, 700);  // right edge 115
  struct Case {
    const char* name;
    double mediaBox;
    std::vector<TextRun> runs;
    double want;
  } cases[] = {
      {"media box used", 612, runs, 612},
      {"just over the minimum", 50.5, runs, 50.5},
      {"50 is treated as absent", 50, runs, 115},
      {"absent", 0, runs, 115},
      {"no runs", 0, {}, 0},
      {"no positive right edge", 0, line("ab", -30, 700), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(extract::pageWidth(c.mediaBox, c.runs), c.want) << c.name;
  EXPECT_EQ(extract::blockSpan(runs), 15);
}

// Left column lines ending at x = 290 or before, right column from x = 320:
// only the 26-unit gutter fits, and the left column comes out first.
TEST(PdfLayout, TwoColumnsSplitAtTheNarrowestGutter) {
  std::vector<TextRun> runs;
  const std::string left[] = {"the harbour ledger notes the northern quay", "where barges unload timber and grain at d",
                              "and the cranes stop before the tide turns", "in the afternoon"};
  const char* right[] = {"the orchard journal", "records the harvest", "on the slope", "by the river"};
  for (int i = 0; i < 4; ++i) {
    const double y = 700 - 14 * i;
    // The first two left lines end exactly at 290, the others before.
    const double end = i < 2 ? 290 : 280;
    append(runs, line(left[i], end - 5.0 * left[i].size(), y));
    append(runs, line(right[i], 320, y));
  }
  const auto blocks = extract::splitByGutter(runs, 0, extract::pageWidth(612, runs));
  ASSERT_EQ(blocks.size(), 2u);
  for (const auto& r : blocks[0]) EXPECT_LE(r.x + r.width, 290);
  for (const auto& r : blocks[1]) EXPECT_GE(r.x, 320);
  EXPECT_EQ(layout(runs, 612),
            "the harbour ledger notes the northern quay\nwhere barges unload timber and grain at d\n"
            "and the cranes stop before the tide turns\nin the afternoon\n"
            "the orchard journal\nrecords the harvest\non the slope\nby the river\n\n");
  // A gutter outside the window is no gutter: on a block 250 wide the edge
  // at 290 lies past 0.82 x 250 - 26 from the leftmost run.
  EXPECT_EQ(extract::splitByGutter(runs, 0, 250).size(), 1u);
}

TEST(PdfLayout, TooFewRunsOrTooNarrowStayWhole) {
  std::vector<TextRun> seven = line("abcd", 72, 700, 30);  // right edge 192
  append(seven, line("efg", 400, 700));
  std::vector<TextRun> eight = seven;
  append(eight, line("h", 400, 686));
  struct Case {
    const char* name;
    const std::vector<TextRun>& runs;
    double width;
    size_t want;
  } cases[] = {
      {"8 runs on a wide page", eight, 612, 2},
      {"7 runs", seven, 612, 1},
      {"width below 200", eight, 199, 1},
      {"width 200", eight, 200, 2},
      {"depth 2", eight, 612, 1},
  };
  for (const auto& c : cases) {
    const int depth = std::string(c.name) == "depth 2" ? 2 : 0;
    EXPECT_EQ(extract::splitByGutter(c.runs, depth, c.width).size(), c.want) << c.name;
  }
}

// Eight columns 40 wide with 40-unit gutters: the page splits once, each
// side at most once more, so a page gives at most four blocks.
TEST(PdfLayout, SplitsTwoLevelsDeepAtMost) {
  std::vector<TextRun> runs;
  for (int col = 0; col < 8; ++col) {
    for (int row = 0; row < 3; ++row) append(runs, line(std::string(8, char('a' + col)), 10 + 80 * col, 700 - 14 * row));
  }
  const auto blocks = extract::splitByGutter(runs, 0, 650);
  ASSERT_EQ(blocks.size(), 3u);
  auto columns = [](const TextBlock& b) {
    std::string cols;
    for (const auto& r : b) {
      if (cols.find(r.text) == std::string::npos) cols += r.text;
    }
    return cols;
  };
  EXPECT_EQ(columns(blocks[0]), "ab");    // 120 wide: too narrow to split again
  EXPECT_EQ(columns(blocks[1]), "cd");
  EXPECT_EQ(columns(blocks[2]), "efgh");  // holds gutters, but a third level is never split
}

// The gutter search as the rules state it, quadratic and plain, to hold
// the indexed search to the same answers.
std::vector<TextBlock> naiveSplit(const std::vector<TextRun>& runs, int depth, double width) {
  if (depth >= 2 || width < 200 || runs.size() < 8) return {runs};
  double minX = runs[0].x;
  for (const auto& r : runs) minX = std::min(minX, r.x);
  for (double g : {60.0, 40.0, 26.0}) {
    std::vector<double> tried;
    for (const auto& r : runs) {
      const double e = r.x + r.width;
      if (e - minX < 0.18 * width || e - minX > 0.82 * width - g) continue;
      if (std::find(tried.begin(), tried.end(), e) != tried.end()) continue;
      tried.push_back(e);
      bool empty = true;
      for (const auto& q : runs) empty = empty && !(q.x < e + g && q.x + q.width > e);
      if (!empty) continue;
      std::vector<TextRun> left, right;
      for (const auto& q : runs) (q.x + q.width <= e + 1 ? left : right).push_back(q);
      if (left.empty() || right.empty()) continue;
      auto blocks = naiveSplit(left, depth + 1, extract::blockSpan(left));
      for (auto& b : naiveSplit(right, depth + 1, extract::blockSpan(right))) blocks.push_back(b);
      return blocks;
    }
  }
  return {runs};
}

TEST(PdfLayout, GutterSearchMatchesThePlainRule) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0, 1);
  int split = 0;
  for (int page = 0; page < 300; ++page) {
    std::vector<TextRun> runs;
    const int lines = 1 + static_cast<int>(rng() % 12);
    const int columns = 1 + static_cast<int>(rng() % 4);
    for (int l = 0; l < lines; ++l) {
      for (int c = 0; c < columns; ++c) {
        // Coarse positions make shared edges and exact touches common.
        const double x = 20 + c * (100 + 10 * static_cast<int>(rng() % 8)) + 5 * static_cast<int>(rng() % 4);
        const std::string text(1 + rng() % 20, 'x');
        append(runs, line(text, x, 700 - 12 * l, 1 + static_cast<int>(rng() % 6)));
      }
    }
    const double width = unit(rng) < 0.5 ? 612 : extract::blockSpan(runs);
    const auto got = extract::splitByGutter(runs, 0, width);
    const auto want = naiveSplit(runs, 0, width);
    ASSERT_EQ(got.size(), want.size()) << "page " << page;
    split += got.size() > 1;
    for (size_t b = 0; b < got.size(); ++b) {
      ASSERT_EQ(got[b].size(), want[b].size()) << "page " << page << " block " << b;
      for (size_t i = 0; i < got[b].size(); ++i) {
        EXPECT_EQ(got[b][i].x, want[b][i].x);
        EXPECT_EQ(got[b][i].y, want[b][i].y);
      }
    }
  }
  EXPECT_GT(split, 50);  // the pages do exercise the split
}

// ---- pages the gutter rule above leaves whole ----

// A page of two columns of set prose, 230 wide: every line but a
// paragraph's last runs to the column's edge, words parted by space runs
// as the reader gives them. The left column reads "L0 ...", the right "R0 ...".
struct ColumnPage {
  std::vector<TextRun> runs;
  std::string left, right;  // each column's lines as layoutPage writes them
};

ColumnPage twoColumns(double gutter, int lines, double top = 640, int paragraphGapAfter = -1) {
  ColumnPage page;
  const double x[2] = {72, 72 + 230 + gutter};
  for (int side = 0; side < 2; ++side) {
    double y = top;
    for (int i = 0; i < lines; ++i) {
      std::string text = (side ? "R" : "L") + std::to_string(i);
      // 46 characters fill the column; the last line of the column ends short.
      const size_t len = i + 1 == lines ? 20 : 46;
      while (text.size() < len) text += text.size() % 6 == 5 ? ' ' : static_cast<char>('a' + i % 26);
      text.resize(len);
      append(page.runs, line(text, x[side], y));
      (side ? page.right : page.left) += text + "\n";
      y -= i == paragraphGapAfter ? 24 : 12;
    }
  }
  return page;
}

// Pages with narrow gutters and with lines that cross the gutter: the
// page reads column by column, lines crossing the gutter in their place.
TEST(PdfLayout, ColumnsUnderFullWidthLines) {
  const std::string title = "Notes from the northern harbour and the southern quay";  // crosses the gutter
  const std::string head = "Harbour Studies Quarterly, volume 3, spring issue, pages 1 to 12";
  struct Case {
    const char* name;
    double gutter;
    bool title, head, number;
  } cases[] = {
      {"12-unit gutter", 12, false, false, false},
      {"10-unit gutter", 10, false, false, false},
      {"36-unit gutter under a title", 36, true, false, false},
      {"centred page number in a 20-unit gutter", 20, false, false, true},
      {"centred page number in a 36-unit gutter", 36, false, false, true},
      {"20-unit gutter, running head, title and page number", 20, true, true, true},
  };
  for (const auto& c : cases) {
    ColumnPage page = twoColumns(c.gutter, 12);
    std::string want;
    if (c.head) {
      append(page.runs, line(head, 306 - 2.5 * head.size(), 740, 5, 9));
      want += head + "\n";
    }
    if (c.title) {
      append(page.runs, line(title, 306 - 4.5 * title.size(), 675, 9, 18));
      want += title + "\n";
    }
    want += page.left + page.right;
    if (c.number) {
      append(page.runs, line("7", 72 + 230 + c.gutter / 2 - 2.5, 60));
      want += "7\n";
    }
    EXPECT_EQ(layout(page.runs, 612), want + "\n") << c.name;
  }
}

// What stays whole, read line by line across the page as before.
TEST(PdfLayout, PagesWithoutColumnsStayWhole) {
  // Justified prose across the page: words of 5 parted by single spaces.
  std::vector<TextRun> prose;
  for (int i = 0; i < 30; ++i) {
    std::string text;
    for (int w = 0; text.size() < 90; ++w) text += std::string(4 + (i + w) % 3, char('a' + (i + w) % 26)) + " ";
    text.resize(90);
    append(prose, line(text, 72, 700 - 12 * i));
  }
  // A table with 12-unit gaps between its columns: cells of any length,
  // read row by row.
  std::vector<TextRun> table;
  const double columnX[] = {72, 202, 332, 462};
  for (int row = 0; row < 15; ++row) {
    for (int col = 0; col < 4; ++col) {
      append(table, line(std::string(3 + (row * 7 + col * 5) % 20, char('a' + col)), columnX[col], 700 - 12 * row));
    }
  }
  // A table of two columns 20 units apart whose right cells fill their
  // column and whose left cells are labels, row by row: the rows stand in
  // step.
  std::vector<TextRun> labelled;
  for (int row = 0; row < 12; ++row) {
    const size_t label = row % 4 == 0 ? 40 : 8 + static_cast<size_t>(row);
    append(labelled, line(std::string(label, char('a' + row)), 72, 700 - 12 * row));
    std::string cell = "R" + std::to_string(row);
    while (cell.size() < 46) cell += cell.size() % 6 == 5 ? ' ' : 'x';
    append(labelled, line(cell, 72 + 200 + 20, 700 - 12 * row));
  }
  // Too narrow a gutter: 6 units.
  const std::vector<TextRun> narrow = twoColumns(6, 12).runs;
  // A right column of two lines is no column.
  auto short_ = twoColumns(12, 12).runs;
  std::erase_if(short_, [](const TextRun& r) { return r.x > 300 && r.y < 620; });
  struct Case {
    const char* name;
    const std::vector<TextRun>& runs;
  } cases[] = {{"justified prose", prose},
               {"table", table},
               {"labels beside filled cells", labelled},
               {"6-unit gutter", narrow},
               {"short right column", short_}};
  for (const auto& c : cases) EXPECT_EQ(layout(c.runs, 612), render(c.runs) + "\n") << c.name;
}

// A left column that is a ragged list, then prose, beside a right column
// of set prose: its lines stand at their own heights (the list's items
// are spaced apart), so the page reads column by column.
TEST(PdfLayout, RaggedListBesideSetProseReadsByColumn) {
  ColumnPage page;
  std::vector<std::string> left, right;
  double y = 640;
  for (int i = 0; i < 5; ++i, y -= 16) {
    const std::string item = "(" + std::string(1, char('a' + i)) + ") option " + std::string(3 + 2 * i, 'o');
    append(page.runs, line(item, 72, y));
    page.left += item + "\n";
  }
  for (int i = 0; i < 7; ++i, y -= 12) {
    std::string text = "L" + std::to_string(i);
    while (text.size() < 46) text += text.size() % 6 == 5 ? ' ' : 'p';
    append(page.runs, line(text, 72, y));
    page.left += text + "\n";
  }
  for (int i = 0; i < 13; ++i) {
    std::string text = "R" + std::to_string(i);
    while (text.size() < (i == 12 ? 20u : 46u)) text += text.size() % 6 == 5 ? ' ' : 'q';
    append(page.runs, line(text, 72 + 230 + 22, 640 - 12 * i));
    page.right += text + "\n";
  }
  EXPECT_EQ(layout(page.runs, 612), page.left + page.right + "\n");
}

// The reader fills a word gap with a space run up to the next word, which
// may stand across the gutter; a Chinese comma or full stop may hang into
// the gutter. Neither closes it. Paragraph breaks that line up across the
// columns do not cut the columns into pieces.
TEST(PdfLayout, SpacesHangingMarksAndParagraphBreaksInTheGutter) {
  for (const char* mark : {" ", "\uFF0C", "\u3002"}) {
    ColumnPage page = twoColumns(12, 10, 640, 4);
    for (int i = 0; i < 9; ++i) page.runs.push_back({mark, 302, 640.0 - 12 * i - (i > 4 ? 12 : 0), 12, 10});
    std::string out = layout(page.runs, 612);
    std::erase(out, ' ');
    std::string marks = mark;
    std::erase(marks, ' ');
    std::string want;
    // The marks stand at the end of the left column's lines.
    for (size_t at = 0, n = 0; at < page.left.size(); ++n) {
      const size_t end = page.left.find('\n', at);
      want += page.left.substr(at, end - at) + (n < 9 ? marks : "") + "\n";
      at = end + 1;
    }
    want += page.right + "\n";
    std::erase(want, ' ');
    EXPECT_EQ(out, want) << mark;
  }
}

TEST(PdfLayout, RenderGapsDigitsAndLines) {
  auto run = [](std::string t, double x, double y = 700, double w = 5, double fs = 10) {
    return TextRun{std::move(t), x, y, w, fs};
  };
  struct Case {
    const char* name;
    std::vector<TextRun> runs;
    std::string want;
  } cases[] = {
      {"digits apart stay whole", {run("1", 0), run("2", 9)}, "12\n"},
      {"letters apart get a space", {run("a", 0), run("b", 9)}, "a b\n"},
      {"gap of exactly 0.3 x size", {run("a", 0), run("b", 8)}, "ab\n"},
      {"digit then letter", {run("1", 0), run("b", 9)}, "1 b\n"},
      {"letter then digit", {run("a", 0), run("2", 9)}, "a 2\n"},
      {"larger font size decides", {run("a", 0, 700, 5, 10), run("b", 12, 700, 5, 30)}, "ab\n"},
      {"zero sizes: default 10", {run("a", 0, 700, 5, 0), run("b", 8.5, 700, 5, 0)}, "a b\n"},
      {"zero sizes, narrow gap", {run("a", 0, 700, 5, 0), run("b", 8, 700, 5, 0)}, "ab\n"},
      {"1.5 apart: one line", {run("b", 5, 701.5), run("a", 0, 700)}, "ab\n"},
      {"2.5 apart: higher first", {run("a", 0, 700), run("b", 10, 702.5)}, "b\na\n"},
      {"sorted left to right", {run("c", 10), run("a", 0), run("b", 5)}, "abc\n"},
      {"trailing spaces go", {run("a", 0), run(" ", 5), run(" ", 10)}, "a\n"},
      {"leading spaces stay", {run(" ", 0), run(" ", 5), run("a", 10)}, "  a\n"},
      {"no text: empty line", {run("", 0), run("", 5)}, "\n"},
      {"empty text is no digit", {run("1", 0), run("", 5), run("2", 14)}, "1 2\n"},
      {"wide characters", {run("中", 0, 700, 10), run("文", 10, 700, 10)}, "中文\n"},
      {"no runs", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.runs), c.want) << c.name;
}

// Heights chained 1.5 apart make the reading order intransitive; the sort
// must still finish, in bounds, with every run written once.
TEST(PdfLayout, IntransitiveHeightsStillSort) {
  std::mt19937 rng(3);
  for (int round = 0; round < 50; ++round) {
    std::vector<TextRun> runs;
    std::string letters;
    for (int i = 0; i < 300; ++i) {
      const char c = static_cast<char>('a' + rng() % 26);
      letters += c;
      runs.push_back({std::string(1, c), static_cast<double>(rng() % 400), 700 + 1.5 * (rng() % 40), 5, 10});
    }
    std::string out = render(runs);
    out.erase(std::remove_if(out.begin(), out.end(), [](char c) { return c == ' ' || c == '\n'; }), out.end());
    std::sort(out.begin(), out.end());
    std::sort(letters.begin(), letters.end());
    EXPECT_EQ(out, letters);
  }
}

// Whatever numbers a damaged page holds, layout finishes without faults.
TEST(PdfLayout, OddNumbersDoNotFault) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double odd[] = {nan, inf, -inf, 0, -0.0, 1e308, -1e308, 5e-324};
  std::vector<TextRun> runs;
  for (double a : odd) {
    for (double b : odd) runs.push_back({"x", a, b, a, b});
  }
  append(runs, line("abcdefghij", 72, 700));
  for (double width : {0.0, 612.0, nan, inf}) {
    std::string out = layout(runs, width);
    EXPECT_FALSE(out.empty());
  }
}

TEST(PdfLayout, PageWithoutRunsWritesNothing) { EXPECT_EQ(layout({}, 612), ""); }

// ---- joining Chinese lines for the index ----

TEST(PdfText, JoinCjkLineBreaks) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"备份文件\n保存在", "备份文件保存在"},
      {"第二段，\n供应商", "第二段，供应商"},
      {"甲\n乙\n丙", "甲乙丙"},
      {"カナ\nカナ", "カナカナ"},
      {"𠀀\n𠀁", "𠀀𠀁"},
      {"ＡＢ\n中", "ＡＢ中"},
      {"中文\nabc", "中文\nabc"},
      {"abc\n中文", "abc\n中文"},
      {"中文\n\n中文", "中文\n\n中文"},
      {"中文 \n中文", "中文 \n中文"},
      {"中文\n 中文", "中文\n 中文"},
      {"한국\n한국", "한국\n한국"},
      {"12\n34", "12\n34"},
      {"中\n", "中\n"},
      {"\n中", "\n中"},
      {"\xE4\xB8\n中", "\xE4\xB8\n中"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(extract::joinCjkLineBreaks(c.in), c.want) << c.in;
}

// ---- real documents ----

std::string pdf(const std::string& name) { return fixture("pdf/" + name); }

size_t lineOf(const std::string& text, const std::string& needle) {
  const size_t at = text.find(needle);
  if (at == std::string::npos) return std::string::npos;
  return static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

TEST(PdfText, PagesEachFollowedByAnEmptyLine) {
  const std::string want =
      "First page: walnut lantern.\n\nSecond page: copper kettle.\n\nThird page: silver compass.\n\n";
  // Encrypted only against changes: opens without a password.
  for (const char* f : {"three-pages.pdf", "encrypted-permissions.pdf"}) {
    auto spaced = extract::PDFTextSpaced(pdf(f));
    ASSERT_TRUE(spaced) << f << ": " << spaced.error().message;
    EXPECT_EQ(*spaced, want) << f;
    auto text = extract::Text(pdf(f));
    ASSERT_TRUE(text) << f;
    EXPECT_EQ(*text, want) << f;
  }
}

TEST(PdfText, TwoColumnsComeColumnByColumn) {
  auto text = extract::Text(pdf("two-columns.pdf"));
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_NE(text->find("Alpha harbour ledger notes describe\nthe northern quay where barges\n"), std::string::npos)
      << *text;
  // The whole left column, both paragraphs, before the right one.
  EXPECT_LT(lineOf(*text, "before dusk."), lineOf(*text, "Beta orchard journal"));
  EXPECT_EQ(lineOf(*text, "before dusk.") + 1, lineOf(*text, "Beta orchard journal"));
  EXPECT_NE(text->find("second Saturday.\n\n"), std::string::npos);
}

// LibreOffice, two columns 22 units apart under a full-width title, a
// centred page number below.
TEST(PdfText, NarrowGutterUnderATitleReadsByColumn) {
  auto spaced = extract::PDFTextSpaced(pdf("two-columns-narrow.pdf"));
  ASSERT_TRUE(spaced) << spaced.error().message;
  EXPECT_EQ(spaced->rfind("港口工作纪要 Harbour notes\n北码头的驳船", 0), 0u) << *spaced;
  EXPECT_EQ(lineOf(*spaced, "有费用。") + 1, lineOf(*spaced, "果园日志记录了南坡")) << *spaced;
  EXPECT_NE(spaced->find("上出售。\n1\n\n"), std::string::npos) << *spaced;
  // A clause that wraps in the right column comes out whole for the index.
  auto text = extract::Text(pdf("two-columns-narrow.pdf"));
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_NE(text->find("采摘工把竹篮装满以后沿着梯田搬到河边的榨汁棚"), std::string::npos) << *text;
}

// LibreOffice, a balanced two-column section 22 units apart: a list of
// options, then prose on the left; justified prose on the right.
TEST(PdfText, RaggedLeftColumnReadsByColumn) {
  auto spaced = extract::PDFTextSpaced(pdf("two-columns-ragged.pdf"));
  ASSERT_TRUE(spaced) << spaced.error().message;
  EXPECT_EQ(spaced->rfind("Survey options for the council:\n(a) north quay only\n", 0), 0u) << *spaced;
  // The sentence that runs from the left column's foot to the right's head.
  EXPECT_EQ(lineOf(*spaced, "blue ledger and sends a copy to the customs house before") + 1,
            lineOf(*spaced, "noon, so that every fee is settled before dusk.")) << *spaced;
  EXPECT_LT(lineOf(*spaced, "(e) postpone to spring"), lineOf(*spaced, "Beta orchard journal")) << *spaced;
}

TEST(PdfText, OrderAndPhoneNumbersStayWhole) {
  auto text = extract::Text(pdf("order-table.pdf"));
  ASSERT_TRUE(text) << text.error().message;
  for (const char* n : {"SO2024031500012345", "SO2024031500067890", "PO7788990011223344",
                        "Harbour Supplies 13800138000", "Lantern Works 010-62751234",
                        "2024121600098765", "13912345678"}) {
    EXPECT_NE(text->find(n), std::string::npos) << n << " in\n" << *text;
  }
}

TEST(PdfText, ChineseWordsAcrossLineEndsAreJoinedForTheIndex) {
  auto spaced = extract::PDFTextSpaced(pdf("chinese.pdf"));
  auto text = extract::Text(pdf("chinese.pdf"));
  ASSERT_TRUE(spaced) << spaced.error().message;
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_EQ(spaced->rfind("全文检索测试文档\n本文件用于检验", 0), 0u) << *spaced;
  // Words that LibreOffice broke across a line end.
  for (const char* w : {"负责核对发票", "买方应在收到货物", "提交合同", "备份文件保存在"}) {
    EXPECT_NE(text->find(w), std::string::npos) << w << " in\n" << *text;
    EXPECT_EQ(spaced->find(w), std::string::npos) << w;
  }
  EXPECT_EQ(*text, extract::joinCjkLineBreaks(*spaced));
  EXPECT_GE(std::count(spaced->begin(), spaced->end(), '\n'), 9);
}

TEST(PdfText, PageWithOnlyAnImage) {
  auto spaced = extract::PDFTextSpaced(pdf("image-only.pdf"));
  ASSERT_FALSE(spaced);
  EXPECT_EQ(spaced.error().message, "no spaced text");
  // The reader's plain text takes over, and it is blank.
  auto text = extract::Text(pdf("image-only.pdf"));
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_EQ(text->find_first_not_of(" \n\f"), std::string::npos) << *text;
}

TEST(PdfText, OpenErrors) {
  TempDir tmp;
  const std::string real = platform::readWholeFile(pdf("two-columns.pdf")).value();
  struct Case {
    const char* name;
    std::string path;
    std::string want;  // empty: any outcome but a crash
  } cases[] = {
      {"missing", "/nonexistent/x.pdf", "open /nonexistent/x.pdf: No such file or directory"},
      {"password", pdf("encrypted-password.pdf"), "encrypted pdf"},
      {"empty file", tmp.write("empty.pdf", ""), "malformed pdf"},
      {"header only", tmp.write("header.pdf", "%PDF-1.7\n"), "malformed pdf"},
      {"garbage", tmp.write("garbage.pdf", std::string(3000, '\x9c')), "malformed pdf"},
      {"folder", tmp.path(), "read " + tmp.path() + ": Is a directory"},
      {"truncated", tmp.write("cut.pdf", real.substr(0, real.size() / 2)), ""},
      {"no xref", tmp.write("noxref.pdf", real.substr(0, real.find("xref"))), ""},
      {"scrambled", tmp.write("scrambled.pdf", [&] {
         std::string s = real;
         for (size_t i = 400; i < s.size(); i += 97) s[i] = static_cast<char>(s[i] ^ 0x5A);
         return s;
       }()), ""},
  };
  for (const auto& c : cases) {
    auto spaced = extract::PDFTextSpaced(c.path);
    auto text = extract::Text(c.path);
    if (c.want.empty()) continue;
    ASSERT_FALSE(spaced) << c.name;
    EXPECT_EQ(spaced.error().message, c.want) << c.name;
    ASSERT_FALSE(text) << c.name;
    EXPECT_EQ(text.error().message, c.want) << c.name;
  }
}

TEST(PdfText, PlainTextCapEndsOnACharacter) {
  auto doc = extract::PdfDocument::open(pdf("chinese.pdf"));
  ASSERT_TRUE(doc) << doc.error().message;
  EXPECT_EQ(doc->plainText(10), "全文检");  // 3-byte characters: 9 of the 10 bytes
  EXPECT_EQ(doc->plainText(0), "");
  EXPECT_EQ(doc->plainText(extract::kPlainTextCap).rfind("全文检索测试文档\n", 0), 0u);
}

// The indexing run extracts on several workers at once.
TEST(PdfText, ConcurrentCallsAgree) {
  const std::vector<std::string> files = {pdf("two-columns.pdf"), pdf("chinese.pdf"), pdf("order-table.pdf"),
                                          pdf("three-pages.pdf")};
  std::vector<std::string> want;
  for (const auto& f : files) want.push_back(extract::Text(f).value_or("error"));
  std::vector<std::string> got(files.size() * 3);
  {
    std::vector<std::jthread> workers;
    for (size_t i = 0; i < got.size(); ++i) {
      workers.emplace_back([&, i] { got[i] = extract::Text(files[i % files.size()]).value_or("error"); });
    }
  }
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i % files.size()]) << files[i % files.size()];
}

// ---- documents written here, for what an office program will not write ----

std::string writePdf(const TempDir& tmp, const std::string& name, const testpdf::Doc& doc) {
  return tmp.write(name, testpdf::build(doc));
}

TEST(PdfText, DigitsSetOneByOneStayWhole) {
  TempDir tmp;
  testpdf::Page page;
  double x = 100;
  for (char c : std::string("13800138000")) {
    page.shows.push_back({x, 500, 10, std::string(1, c)});
    x += 5.56 + 4;  // Helvetica digits are 5.56 wide at 10 points
  }
  auto text = extract::Text(writePdf(tmp, "digits.pdf", {{page}, testpdf::Box{0, 0, 612, 792}}));
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_EQ(*text, "13800138000\n\n");
}

TEST(PdfText, MediaBoxInheritedFromThePageTree) {
  // Wider than the default page: the right column exists only if the
  // page takes its parent's box.
  TempDir tmp;
  testpdf::Page page;
  for (int i = 0; i < 4; ++i) {
    page.shows.push_back({72, 700.0 - 14 * i, 10, "the left column carries a longer line " + std::to_string(i)});
    page.shows.push_back({700, 700.0 - 14 * i, 10, "right column text " + std::to_string(i)});
  }
  auto text = extract::Text(writePdf(tmp, "tree.pdf", {{page}, testpdf::Box{0, 0, 800, 792}}));
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_EQ(*text,
            "the left column carries a longer line 0\nthe left column carries a longer line 1\n"
            "the left column carries a longer line 2\nthe left column carries a longer line 3\n"
            "right column text 0\nright column text 1\nright column text 2\nright column text 3\n\n");
}

// A larger figure on the baseline of smaller text reaches lower; it is
// still the same line.
TEST(PdfText, MixedSizesOnOneBaselineShareALine) {
  TempDir tmp;
  testpdf::Page page;
  page.shows = {{72, 700, 10, "Total:"}, {110, 700, 24, "1280"}, {175, 700, 10, "yuan"},
                {72, 670, 10, "next line"}};
  auto text = extract::PDFTextSpaced(writePdf(tmp, "sizes.pdf", {{page}, testpdf::Box{0, 0, 612, 792}}));
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_EQ(*text, "Total: 1280 yuan\nnext line\n\n");
}

TEST(PdfText, PagesWithoutTextAddNoEmptyLine) {
  TempDir tmp;
  testpdf::Page first, blank, last;
  first.shows.push_back({72, 700, 10, "first"});
  last.shows.push_back({72, 700, 10, "last"});
  auto text = extract::PDFTextSpaced(writePdf(tmp, "gap.pdf", {{first, blank, last}, testpdf::Box{0, 0, 612, 792}}));
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_EQ(*text, "first\n\nlast\n\n");
}

TEST(PdfText, TurnedPagesReadInUserSpace) {
  TempDir tmp;
  for (int rotate : {0, 90, 180, 270}) {
    testpdf::Page page;
    page.rotate = rotate;
    page.mediaBox = testpdf::Box{10, 20, 610, 820};
    page.shows.push_back({100, 700, 10, "North wind"});
    page.shows.push_back({100, 680, 10, "second line"});
    auto text = extract::PDFTextSpaced(writePdf(tmp, "turned.pdf", {{page}, std::nullopt}));
    ASSERT_TRUE(text) << rotate << ": " << text.error().message;
    EXPECT_EQ(*text, "North wind\nsecond line\n\n") << rotate;
  }
}

// ---- documents that would take far more than they are ----

const std::string kPage = testpdf::textPageContent(60, testpdf::kPangram);
const size_t kPageChars = 60 * testpdf::kPangram.size();

// A file many times smaller than what poppler makes of it costs its own
// read only: the reader's process lives on and reads the next file.
TEST(PdfLimits, HostileDocumentsFailAlone) {
  TempDir tmp;
  const std::string good = writePdf(tmp, "good.pdf", {{testpdf::Page{{{72, 700, 10, "still readable"}}}}, testpdf::Box{0, 0, 612, 792}});
  struct Case {
    const char* name;
    std::string bytes;
    bool preview;  // read for the preview too
  } cases[] = {
      {"content stream inflating to 128 MiB", testpdf::flateBomb(size_t{128} << 20), true},
      {"one page drawing one stream 100,000 times", testpdf::sharedStream(1, 100'000), false},
  };
  for (const auto& c : cases) {
    const std::string path = tmp.write("hostile.pdf", c.bytes);
    EXPECT_LT(c.bytes.size(), size_t{1} << 20) << c.name;
    std::vector<common::Result<std::string>> got{extract::pdfText(path)};
    if (c.preview) got.push_back(extract::PDFTextSpaced(path));
    for (const auto& text : got) {
      ASSERT_FALSE(text) << c.name;
      EXPECT_EQ(text.error().message.rfind("pdf: ", 0), 0u) << c.name << ": " << text.error().message;
    }
    EXPECT_EQ(extract::Text(good).value_or("error"), "still readable\n\n") << c.name;
  }
}

// Pages past the text cap are not read: the last page here would be the
// end of the read if they were.
TEST(PdfLimits, ReadingStopsAtTheTextCap) {
  TempDir tmp;
  std::vector<std::vector<size_t>> pages(extract::kTextCap / kPageChars + 2, {0});
  pages.push_back({1});
  const std::string path = tmp.write(
      "long.pdf", testpdf::buildStreams({{{kPage, 1, true}, {kPage, (size_t{128} << 20) / kPage.size(), true}}, pages}));

  auto text = extract::Text(path);
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_EQ(common::countChars(*text), extract::kTextCap);
  auto index = extract::pdfText(path);
  ASSERT_TRUE(index) << index.error().message;
  EXPECT_LT(extract::countTextChars(*index), extract::kTextCap + 2 * kPageChars);  // the page reaching the cap is the last

  // The reader's plain text, the fallback for pages without layout text,
  // stops the same way.
  auto doc = extract::PdfDocument::open(path);
  ASSERT_TRUE(doc) << doc.error().message;
  const size_t perPage = extract::countTextChars(doc->plainText(extract::kPlainTextCap, 1));
  ASSERT_GT(perPage, kPageChars / 2);
  struct Case {
    size_t maxChars;
    size_t pages;  // pages read
  } cases[] = {{1, 1}, {perPage, 1}, {perPage + 1, 2}, {3 * perPage + 5, 4}};
  for (const auto& c : cases) {
    const std::string plain = doc->plainText(extract::kPlainTextCap, c.maxChars);
    EXPECT_EQ(extract::countTextChars(plain), c.pages * perPage) << c.maxChars;
  }
  // Nor is a page begun once the time given is up.
  EXPECT_EQ(doc->plainText(extract::kPlainTextCap, SIZE_MAX, std::chrono::steady_clock::now()), "");
}

}  // namespace
