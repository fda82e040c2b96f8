// The preview pane alone: text previews with match stepping, workbooks as
// grids, stale loads; and the window previewing hits of a real indexed tree.
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextCursor>
#include <filesystem>
#include <map>

#include "../test_util.h"
#include "../zip_builder.h"
#include "app/preview/preview_pane.h"
#include "extract/text.h"
#include "app/preview/sheet_model.h"
#include "app/window/result_model.h"
#include "../store_seed.h"
#include "app_test_util.h"
#include "window_fixture.h"

namespace {

using apptest::q;
using apptest::waitFor;
using store::SearchMode;

// The row counts from 1 and the column from 0, so cell(2, 1, "x") is B2. The text goes into the
// XML as it is and must not contain characters such as < or &.
std::string cell(int row, int col, const std::string& text) {
  return "<c r=\"" + app::preview::columnLetters(col) + std::to_string(row) +
         "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// An .xlsx of sheets, each a name and its rows of inline-string cells.
void writeBook(const std::string& path,
               const std::vector<std::pair<std::string, app::preview::Rows>>& sheets) {
  std::string wb = "<workbook xmlns=\"urn:s\" xmlns:r=\"urn:r\"><sheets>";
  std::string rels = "<Relationships xmlns=\"urn:p\">";
  testutil::ZipEntries parts;
  for (size_t i = 0; i < sheets.size(); ++i) {
    // One number ties three places together: sheet 1 has the relation rId1, which points to
    // worksheets/sheet1.xml. If they disagree, the sheet cannot be found.
    const std::string n = std::to_string(i + 1);
    wb += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"urn:x/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    std::string data;
    for (size_t r = 0; r < sheets[i].second.size(); ++r) {
      data += "<row r=\"" + std::to_string(r + 1) + "\">";
      for (size_t c = 0; c < sheets[i].second[r].size(); ++c) {
        // An empty string writes no cell at all. The reference on each cell keeps the following
        // ones in their columns: the row {"", "Q2024"} holds just B2.
        if (!sheets[i].second[r][c].empty()) {
          data += cell(static_cast<int>(r + 1), static_cast<int>(c), sheets[i].second[r][c]);
        }
      }
      data += "</row>";
    }
    parts.emplace_back("xl/worksheets/sheet" + n + ".xml",
                       "<worksheet xmlns=\"urn:s\"><sheetData>" + data + "</sheetData></worksheet>");
  }
  wb += "</sheets></workbook>";
  rels += "</Relationships>";
  // The workbook and its relations are complete only after the loop over the sheets, so the sheet
  // parts are collected apart and appended here.
  testutil::ZipEntries entries{{"xl/workbook.xml", wb}, {"xl/_rels/workbook.xml.rels", rels}};
  entries.insert(entries.end(), parts.begin(), parts.end());
  testutil::writeZip(path, entries);
}

// One pane that is fed hits by hand, without a window or a search. A test selects a hit, waits if
// it loads in the background, and reads the result from the child widgets, found by object name,
// and from the pane's own state.
class PreviewPaneTest : public ::testing::Test {
 protected:
  template <class T = QWidget>
  T* find(const char* name) const {
    T* found = pane.findChild<T*>(QString::fromLatin1(name));
    // Puts the missing name on record before a caller such as label() uses the pointer.
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // The content stands for the indexed text. The file at the path need not exist when a test gives
  // the text itself.
  store::Hit hit(const std::string& path, const std::string& content) const {
    store::Hit h;
    h.ID = 7;
    h.Path = path;
    h.Name = std::filesystem::path(path).filename().string();
    h.Content = content;
    return h;
  }
  // Several tests pass a temporary hit and settle afterwards, so the pane must not keep this
  // pointer beyond the call.
  void select(const store::Hit& h, const char* query, SearchMode mode = SearchMode::Normal) {
    pane.onSelectRow(&h, q(query), mode);
  }
  // Waits for a background load to end, then lets pending events run so that the widgets are up to
  // date. The ASSERT leaves just this helper; the test itself goes on after a timeout.
  void settle() {
    ASSERT_TRUE(waitFor([&] { return !pane.loading(); }));
    QApplication::processEvents();
  }
  QString label(const char* name) const { return find<QLabel>(name)->text(); }
  QString selected() const { return find<QPlainTextEdit>("previewEdit")->textCursor().selectedText(); }
  // The column is the model's, where 0 is the row number and 1 is sheet column A. A cell without a
  // background gives an invalid colour, which the tests use to mean "not tinted".
  QColor tint(int row, int col) const {
    return pane.sheetModel()->data(pane.sheetModel()->index(row, col), Qt::BackgroundRole)
        .value<QColor>();
  }

  testutil::TempDir dir;
  app::PreviewPane pane;
};

TEST_F(PreviewPaneTest, TextMatchesAreSelectedAndSteppedWithWrapping) {
  std::string text;
  // The term occurs 800 times, followed by turns by a line break and a space, while the label
  // stops at 500.
  for (int i = 0; i < 800; ++i) text += (i % 2 ? "季度盘点 " : "季度盘点\n");
  const auto h = hit("/d/report.txt", text);
  // The spaces around the query do not count, and the second word does not occur in the text, so
  // the matches are those of the first.
  select(h, "  季度盘点 其它 ");
  EXPECT_EQ(label("matchLabel"), q("第 1/500 处匹配"));
  EXPECT_EQ(selected(), q("季度盘点"));
  EXPECT_EQ(label("previewLabel"), q("report.txt"));
  // Back from the first match goes to the last one, number 500 with index 499.
  find<QPushButton>("prevMatchButton")->click();
  EXPECT_EQ(label("matchLabel"), q("第 500/500 处匹配"));
  EXPECT_EQ(pane.matchCur(), 499);
  EXPECT_EQ(selected(), q("季度盘点"));
  find<QPushButton>("nextMatchButton")->click();
  EXPECT_EQ(label("matchLabel"), q("第 1/500 处匹配"));
  find<QPushButton>("nextMatchButton")->click();
  EXPECT_EQ(label("matchLabel"), q("第 2/500 处匹配"));
  // The second occurrence follows four characters and a line break, so it starts at 5.
  EXPECT_EQ(find<QPlainTextEdit>("previewEdit")->textCursor().selectionStart(), 5);
}

// An archive, a mail and an OFD show their indexed text as it is, path and
// file-name lines included, and the matches are stepped across members,
// attachments and pages.
TEST_F(PreviewPaneTest, ArchiveMailAndOfdPreviewAcrossTheirParts) {
  const struct {
    const char* fixture;
    const char* query;
    const char* shown;  // a line the preview holds
    int matches;
    const char* second;  // the text around the second match
  } cases[] = {
      {"archive/gbk-names.zip", "archive-", "合同/采购合同.txt", 3, "采购合同 甲方 乙方 archive-zulu"},
      {"mail/quotation.eml", "mail-", "报价明细.txt", 2, "服务器 3 台 mail-victor"},
      {"ofd/invoice.ofd", "有限公司", "购买方 北京某某科技有限公司 销售方 上海某某软件有限公司", 2, "上海某某软件有限公司"},
  };
  for (const auto& c : cases) {
    // The real reader produces the text, so the counts below also depend on what it extracts from
    // the fixtures.
    auto text = extract::Text(testutil::fixture(c.fixture));
    ASSERT_TRUE(text) << c.fixture;
    const auto h = hit(testutil::fixture(c.fixture), *text);
    select(h, c.query);
    EXPECT_FALSE(pane.gridMode()) << c.fixture;
    auto* edit = find<QPlainTextEdit>("previewEdit");
    EXPECT_TRUE(edit->toPlainText().split(QLatin1Char('\n')).contains(q(c.shown))) << c.fixture;
    EXPECT_EQ(label("matchLabel"), q(("第 1/" + std::to_string(c.matches) + " 处匹配").c_str())) << c.fixture;
    find<QPushButton>("nextMatchButton")->click();
    EXPECT_EQ(label("matchLabel"), q(("第 2/" + std::to_string(c.matches) + " 处匹配").c_str())) << c.fixture;
    // A copy of the cursor: selecting the whole line on it leaves the match selected in the
    // editor.
    QTextCursor line = edit->textCursor();
    line.select(QTextCursor::LineUnderCursor);
    EXPECT_TRUE(line.selectedText().contains(q(c.second))) << c.fixture << ": " << line.selectedText().toStdString();
  }
}

// Spans are a start and a length in characters, with CR and LF counted separately: 12 starts at 4,
// and 3456 at 4+2+2+3 = 11. A pattern that does not compile gives no matches and an empty label,
// and it must also clear the spans of the pattern before it.
TEST_F(PreviewPaneTest, RegexSpansAndInvalidPattern) {
  const auto h = hit("/d/a.md", "第一行 12\r\n金额 3456 元");
  select(h, "[0-9]+", SearchMode::Regex);
  EXPECT_EQ(pane.matches(), (std::vector<app::preview::MatchSpan>{{4, 2}, {11, 4}}));
  EXPECT_EQ(selected(), q("12"));
  find<QPushButton>("nextMatchButton")->click();
  EXPECT_EQ(selected(), q("3456"));
  select(h, "([0-9]+", SearchMode::Regex);
  EXPECT_TRUE(pane.matches().empty());
  EXPECT_EQ(label("matchLabel"), QString());
  find<QPushButton>("nextMatchButton")->click();  // nothing to step
  EXPECT_EQ(label("matchLabel"), QString());
}

// 50 characters are cut to the first 42 and an ellipsis.
TEST_F(PreviewPaneTest, LongNameIsCutInTheLabel) {
  const std::string name(50, 'n');
  const auto h = hit("/d/" + name, "x");
  select(h, "x");
  EXPECT_EQ(label("previewLabel"), QString(42, QLatin1Char('n')) + q("…"));
}

// The extension decides, whatever its case: BOOK.XLSX opens as a grid, while the same bytes named
// .xlsb are shown as their indexed text.
TEST_F(PreviewPaneTest, WorkbookKindsByExtension) {
  const std::string upper = dir.file("BOOK.XLSX");
  writeBook(upper, {{"表一", {{"名称", "2024"}}}});
  const std::string xlsb = dir.file("b.xlsb");
  std::filesystem::copy_file(upper, xlsb);
  const auto a = hit(upper, "名称 2024");
  select(a, "2024");
  // Read before any event has run, so the label still announces the load.
  EXPECT_EQ(label("previewLabel"), q("BOOK.XLSX · 正在载入表格…"));
  settle();
  EXPECT_TRUE(pane.gridMode());
  // The pane is not shown in this test, so isVisible() would be false for every child;
  // isVisibleTo() tells whether the child would appear along with the pane.
  EXPECT_TRUE(find("gridPane")->isVisibleTo(&pane));
  EXPECT_FALSE(find("previewEdit")->isVisibleTo(&pane));
  EXPECT_FALSE(find("sheetRow")->isVisibleTo(&pane));  // one sheet
  EXPECT_EQ(label("previewLabel"), q("BOOK.XLSX"));

  const auto b = hit(xlsb, "名称 2024 字符串");
  select(b, "2024");
  // No settle here: text that comes with the hit is in place as soon as the selection returns.
  EXPECT_FALSE(pane.loading());
  EXPECT_FALSE(pane.gridMode());
  EXPECT_TRUE(find("previewEdit")->isVisibleTo(&pane));
  EXPECT_EQ(find<QPlainTextEdit>("previewEdit")->toPlainText(), q("名称 2024 字符串"));
  EXPECT_EQ(selected(), q("2024"));
}

// The file has the right extension but cannot be opened as a zip. The load ends in the text view
// with the hit's indexed text, and its match is found as for any text file.
TEST_F(PreviewPaneTest, UnreadableWorkbookFallsBackToItsText) {
  const auto h = hit(dir.write("bad.xlsx", "not a zip"), "索引内容 2024");
  select(h, "2024");
  settle();
  EXPECT_FALSE(pane.gridMode());
  EXPECT_EQ(find<QPlainTextEdit>("previewEdit")->toPlainText(), q("索引内容 2024"));
  EXPECT_EQ(label("matchLabel"), q("第 1/1 处匹配"));
}

TEST_F(PreviewPaneTest, StaleSheetLoadIsDiscarded) {
  const std::string book = dir.file("book.xlsx");
  // 4000 rows of 20 cells make the load long enough to be still under way when the next hit is
  // selected.
  app::preview::Rows big(4000, std::vector<std::string>(20, "2024 数据"));
  writeBook(book, {{"大表", big}});
  const auto a = hit(book, "");
  const auto b = hit("/d/note.txt", "后选的文件 2024");
  select(a, "2024");
  // The number rises by one with the second selection, so a load begun under the first can be told
  // from the current one.
  const uint64_t first = pane.previewSeq();
  select(b, "2024");
  EXPECT_EQ(pane.previewSeq(), first + 1);
  settle();
  EXPECT_FALSE(pane.gridMode());
  EXPECT_EQ(label("previewLabel"), q("note.txt"));
  EXPECT_EQ(find<QPlainTextEdit>("previewEdit")->toPlainText(), q("后选的文件 2024"));

  // Nor does a load outlive the pane being emptied (a search without hits).
  select(a, "2024");
  // Emptying the pane must overrule a running load as well; otherwise the grid would replace the
  // message.
  pane.showNoResults();
  settle();
  EXPECT_FALSE(pane.gridMode());
  EXPECT_EQ(label("previewLabel"), q("（没有找到匹配的文件）"));
}

TEST_F(PreviewPaneTest, GridSheetsMatchesTintsAndStepping) {
  const std::string book = dir.file("three.xlsx");
  // The term is in A1, B2 and C3 of the first sheet, in A2 of the second and not in the third.
  // Matches are counted within one sheet, hence 3 and not 4 in the label.
  writeBook(book, {{"一", {{"2024 年", "无"}, {"", "Q2024"}, {"x", "y", "2024"}}},
                   {"二", {{"别的"}, {"仍是 2024"}}},
                   {"三", {{"空"}}}});
  const auto h = hit(book, "");
  select(h, "2024");
  settle();
  auto* combo = find<QComboBox>("sheetCombo");
  EXPECT_TRUE(find("sheetRow")->isVisibleTo(&pane));
  ASSERT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->itemText(1), q("二"));
  const auto* m = pane.sheetModel();
  EXPECT_EQ(m->rowCount(), 3);
  // The sheet's widest row has three cells, and the row numbers take the first column, so sheet
  // column C is model column 3.
  EXPECT_EQ(m->columnCount(), 4);  // "#" and A..C
  EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), q("#"));
  EXPECT_EQ(m->headerData(3, Qt::Horizontal).toString(), q("C"));
  EXPECT_EQ(m->data(m->index(2, 0)).toInt(), 3);
  EXPECT_EQ(m->data(m->index(1, 2)).toString(), q("Q2024"));
  // The second row ends at B; a cell past the end of its row reads as empty text.
  EXPECT_EQ(m->data(m->index(1, 3)).toString(), QString());
  EXPECT_EQ(label("matchLabel"), q("第 1/3 处匹配 · 第 1 行 A 列"));
  EXPECT_EQ(tint(0, 1), app::SheetModel::currentTint());
  // B2 in the model: row index 1, column 2. Matches other than the current one have their own
  // tint, and stepping swaps the two.
  EXPECT_EQ(tint(1, 2), app::SheetModel::matchTint());
  EXPECT_FALSE(tint(0, 2).isValid());
  for (int r = 0; r < 3; ++r) EXPECT_FALSE(tint(r, 0).isValid()) << r;  // row numbers never
  EXPECT_EQ(find<QTableView>("gridTable")->columnWidth(0), 46);
  // A Han character counts double: four digits, a space and one such character make 7. The "2024"
  // of column C is 4 wide and gets 64.
  EXPECT_EQ(find<QTableView>("gridTable")->columnWidth(1), 86);  // "2024 年": 7 wide
  EXPECT_EQ(find<QTableView>("gridTable")->columnWidth(3), 64);

  find<QPushButton>("nextMatchButton")->click();
  EXPECT_EQ(label("matchLabel"), q("第 2/3 处匹配 · 第 2 行 B 列"));
  EXPECT_EQ(tint(1, 2), app::SheetModel::currentTint());
  EXPECT_EQ(tint(0, 1), app::SheetModel::matchTint());
  find<QPushButton>("nextMatchButton")->click();
  // The first click went from the second match to the third, this one on to the first.
  find<QPushButton>("nextMatchButton")->click();  // wraps after the last
  EXPECT_EQ(label("matchLabel"), q("第 1/3 处匹配 · 第 1 行 A 列"));
  find<QPushButton>("prevMatchButton")->click();
  EXPECT_EQ(label("matchLabel"), q("第 3/3 处匹配 · 第 3 行 C 列"));

  // A sheet the user switches to starts at its top-left corner; stepping
  // then goes to its first match.
  combo->setCurrentIndex(1);
  // The model pointer taken before the switch still serves: the same model now holds the second
  // sheet.
  EXPECT_EQ(m->rowCount(), 2);
  // Matches hold the sheet's own row and column from 0, without the number column, so {1, 0} is
  // A2.
  EXPECT_EQ(pane.gridMatches(), (std::vector<app::preview::GridRef>{{1, 0}}));
  // A count without a position, as no match is current until the user steps to one.
  EXPECT_EQ(label("matchLabel"), q("本表 1 处匹配"));
  find<QPushButton>("nextMatchButton")->click();
  EXPECT_EQ(label("matchLabel"), q("第 1/1 处匹配 · 第 2 行 A 列"));
  combo->setCurrentIndex(2);
  EXPECT_TRUE(pane.gridMatches().empty());
  EXPECT_EQ(label("matchLabel"), QString());
}

// A workbook opens on the first sheet that holds the term, scrolled so that
// the matched cell and the row numbers are both in view.
TEST_F(PreviewPaneTest, GridOpensOnTheFirstSheetWithAMatch) {
  const std::string book = dir.file("two.xlsx");
  app::preview::Rows data(3, std::vector<std::string>(12, "填充"));
  // The matches are in C2 and J3. The first needs no sideways scrolling, the second lies far to
  // the right in a cell wider than the view.
  data[1][2] = "短 2024";
  data[2][9] = "很长的一格 2024 " + std::string(300, 'x');
  writeBook(book, {{"封面", {{"无关"}}}, {"数据", data}});
  // The checks below compare pixel positions, so the pane needs a real size and has to be shown.
  pane.resize(520, 400);
  pane.show();
  select(hit(book, ""), "2024");
  settle();
  EXPECT_EQ(find<QComboBox>("sheetCombo")->currentIndex(), 1);
  EXPECT_EQ(label("matchLabel"), q("第 1/2 处匹配 · 第 2 行 C 列"));
  auto* table = find<QTableView>("gridTable");
  EXPECT_EQ(table->columnViewportPosition(0), 0) << "row numbers in view beside a cell that fits";
  // Model column 3 is sheet column C; its right edge must lie inside the viewport.
  EXPECT_LE(table->columnViewportPosition(3) + table->columnWidth(3), table->viewport()->width());
  // A cell wider than the view: its start is shown, not its end.
  find<QPushButton>("nextMatchButton")->click();
  EXPECT_EQ(label("matchLabel"), q("第 2/2 处匹配 · 第 3 行 J 列"));
  // Model column 10 is J. Its left edge has to be in the left half of the view, so that the start
  // of the long text can be read.
  EXPECT_GE(table->columnViewportPosition(10), 0);
  EXPECT_LT(table->columnViewportPosition(10), table->viewport()->width() / 2);
  pane.hide();
}

// All 128 sheet columns are shown, and the row numbers make 129. The last header is DX: 4*26+24 =
// 128. A query of spaces alone counts as empty and must not match every cell.
TEST_F(PreviewPaneTest, GridCapsColumnsAndEmptyQueryTintsNothing) {
  const std::string book = dir.file("wide.xlsx");
  app::preview::Rows rows{std::vector<std::string>(128, "v")};
  rows[0][127] = "末列";
  writeBook(book, {{"宽", rows}});
  const auto h = hit(book, "");
  select(h, "   ");
  settle();
  const auto* m = pane.sheetModel();
  EXPECT_EQ(m->columnCount(), 129);
  EXPECT_EQ(m->headerData(128, Qt::Horizontal).toString(), q("DX"));
  EXPECT_TRUE(pane.gridMatches().empty());
  EXPECT_FALSE(tint(0, 128).isValid());
  EXPECT_EQ(label("matchLabel"), QString());
  EXPECT_EQ(find<QTableView>("gridTable")->columnWidth(128), 64);
}

// A Word paragraph of 200 Han characters and 10 commas is shown whole; the
// same text from a strings-pass kind loses that line as debris.
TEST_F(PreviewPaneTest, ChineseProseIsShownWholeFromStructuredReaders) {
  std::string prose;
  // Every twentieth character is a comma (i = 19, 39 and so on to 199), which gives 190 Han
  // characters and 10 commas on one line without spaces.
  for (int i = 0; i < 200; ++i) prose += (i % 20 == 19) ? "，" : "盘";
  const std::string text = "标题\n" + prose + "\n结尾";
  const auto docx = hit("/d/a.docx", text);
  select(docx, "结尾");
  EXPECT_EQ(find<QPlainTextEdit>("previewEdit")->toPlainText(), QString::fromStdString(text));
  // So is the text of the Word reader; its strings-pass fallback is cleaned.
  select(hit("/d/a.doc", text), "结尾");
  EXPECT_EQ(find<QPlainTextEdit>("previewEdit")->toPlainText(), QString::fromStdString(text));
  // Both hits are .doc, so the extension cannot tell them apart; the leading "Root Entry" line
  // does. The cleaning removes the long line and leaves the short ones.
  select(hit("/d/b.doc", "Root Entry\n" + text), "结尾");
  EXPECT_EQ(find<QPlainTextEdit>("previewEdit")->toPlainText(), q("Root Entry\n标题\n结尾"));
}

TEST_F(PreviewPaneTest, TextOfAHitWithoutItIsReadFromTheIndex) {
  auto opened = store::Store::Open(dir.file("index.db"));
  ASSERT_TRUE(opened) << opened.error().message;
  std::shared_ptr<store::Store> index = std::move(*opened);
  const std::string path = dir.write("a.txt", "按编号载入的 正文");
  testutil::seed(*index, {{path, "按编号载入的 正文", 1, 1}});
  store::SearchOpts o;
  // Leaves Content empty in the hits, which is what makes the pane fetch the text itself.
  o.WithContent = false;
  auto hits = index->Search("正文", o);
  ASSERT_TRUE(hits && hits->size() == 1);
  ASSERT_TRUE(hits->front().Content.empty());
  // Asked for the index when a hit arrives without its text. Without this source the pane would
  // have nowhere to read it from.
  pane.setContentSource([&] { return index; });
  select(hits->front(), "正文");
  settle();
  EXPECT_EQ(find<QPlainTextEdit>("previewEdit")->toPlainText(), q("按编号载入的 正文"));
  EXPECT_EQ(selected(), q("正文"));
  EXPECT_EQ(label("matchLabel"), q("第 1/1 处匹配"));
  // A hit that still carries its text is shown from it at once.
  select(hit("/d/b.txt", "自带 正文"), "正文");
  // Nothing to fetch, so there is no load to wait for.
  EXPECT_FALSE(pane.loading());
  EXPECT_EQ(selected(), q("正文"));

  // Deleted since it was indexed: said first, the indexed text below.
  std::filesystem::remove(path);
  // The same hit as before, still without its text, so the indexed text has to come from the index
  // a second time. The match is looked for in what is shown, with the notice above it.
  select(hits->front(), "正文");
  settle();
  EXPECT_EQ(find<QPlainTextEdit>("previewEdit")->toPlainText(),
            q("（文件已不存在或无法读取：文件已被删除或移走）\n\n按编号载入的 正文"));
  EXPECT_EQ(selected(), q("正文"));

  // Emptied (after a reset): the label no longer names the file.
  pane.clear();
  EXPECT_EQ(label("previewLabel"), q("（在左侧点选一个文件，这里预览全文）"));
}

// A PDF's laid-out text replaces its indexed text while the user may
// already have stepped: the match stays where it was.
TEST_F(PreviewPaneTest, RelaidTextKeepsTheCurrentMatch) {
  // The match is kept by its number, not by its place in the text. The third one starts at 12 here
  // and at 15 in the new layout, where each line has an extra space.
  select(hit("/d/r.txt", "甲 合同 乙 合同 丙 合同"), "合同");
  find<QPushButton>("nextMatchButton")->click();
  find<QPushButton>("nextMatchButton")->click();
  ASSERT_EQ(pane.matchCur(), 2);
  pane.showRelaidText(app::preview::toU32("甲  合同\n乙  合同\n丙  合同"));
  EXPECT_EQ(pane.matchCur(), 2);
  EXPECT_EQ(label("matchLabel"), q("第 3/3 处匹配"));
  // One match is left, so index 2 falls back to the last that exists, 0.
  pane.showRelaidText(app::preview::toU32("甲  合同"));  // fewer: the nearest
  EXPECT_EQ(pane.matchCur(), 0);
}

// The window over an index of real files: every hit previews.
class PreviewWindowTest : public WindowTest {};

// Goes the whole way: real files are indexed, the window searches them, and each row of the result
// is selected in turn. The files cover a Word text, a PDF, a workbook with an upper-case extension
// and a text in GBK.
TEST_F(PreviewWindowTest, EveryHitOfARealTreePreviews) {
  namespace fs = std::filesystem;
  testutil::TempDir tree;
  const std::string fx = FIXTURES_DIR;
  fs::copy_file(fx + "/office/zh.docx", tree.file("合同.docx"));
  fs::copy_file(fx + "/pdf/chinese.pdf", tree.file("说明.pdf"));
  fs::copy_file(fx + "/office/book.xlsx", tree.file("表格.XLSX"));
  fs::copy_file(fx + "/text/gbk.txt", tree.file("旧文本.txt"));
  // Indexed before build(), so the window starts with the four files already in its store.
  auto run = store()->IndexRoots({.Roots = {tree.path()}});
  ASSERT_FALSE(run.error) << run.error->message;
  ASSERT_EQ(run.stats.Added, 4);
  build();
  auto* table = find<QTableView>("resultTable");
  auto* edit = find<QPlainTextEdit>("previewEdit");
  auto* pane = find<app::PreviewPane>("previewPane");

  find<QComboBox>("queryCombo")->setEditText(q("合同"));
  find<QPushButton>("searchButton")->click();
  ASSERT_TRUE(waitFor([&] { return !searches()->busy(); }));
  const int n = searches()->model()->rowCount();
  ASSERT_GE(n, 3);
  // The match label by file name. The order of the hits is not fixed, so the checks on single
  // files wait until all rows have been visited.
  std::map<QString, QString> seen;
  for (int r = 0; r < n; ++r) {
    // Selecting a row in the table is what starts the preview, as a click of the user would.
    table->setCurrentIndex(table->model()->index(r, 0));  // the search's order: rows as in the model
    ASSERT_TRUE(waitFor([&] { return !pane->loading(); }));
    QApplication::processEvents();
    const QString name = searches()->model()->cellText(r, 0);
    seen[name] = find<QLabel>("matchLabel")->text();
    EXPECT_EQ(find<QLabel>("previewLabel")->text(), name);
    if (name.endsWith(q(".XLSX"))) {
      EXPECT_TRUE(pane->gridMode());
      EXPECT_EQ(find<QComboBox>("sheetCombo")->count(), 2);
    } else {
      EXPECT_FALSE(pane->gridMode()) << name.toStdString();
      // Showing a match leaves the focus where it was (the search box, the
      // result list): only stepping through matches moves it.
      EXPECT_NE(window->focusWidget(), edit) << name.toStdString();
      EXPECT_TRUE(edit->textCursor().selectedText() == q("合同")) << name.toStdString();
    }
  }
  // A file that was not among the hits gives an empty label here, so it fails the check instead of
  // being passed over.
  EXPECT_TRUE(seen[q("合同.docx")].startsWith(q("第 1/"))) << seen[q("合同.docx")].toStdString();
  EXPECT_TRUE(seen[q("旧文本.txt")] == q("第 1/1 处匹配"));
  EXPECT_TRUE(seen[q("说明.pdf")].startsWith(q("第 1/")));
  // The PDF shows its laid-out text, with its long Chinese paragraph whole.
  for (int r = 0; r < n; ++r) {
    // Picks out the PDF's row; that there is one was established by the check just before.
    if (searches()->model()->cellText(r, 0) != q("说明.pdf")) continue;
    table->setCurrentIndex(table->model()->index(r, 0));
    ASSERT_TRUE(waitFor([&] { return !pane->loading(); }));
    QApplication::processEvents();
    EXPECT_TRUE(edit->toPlainText().contains(q("仓库管理系统每天晚上自动备份数据库")));
  }
}

}  // namespace
