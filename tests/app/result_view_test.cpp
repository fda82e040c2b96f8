// The result list alone: its columns, its context menu, the current hit and
// the sort by a column's header.
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "app/window/result_model.h"
#include "app/window/result_view.h"
#include "app_test_util.h"

namespace {

using apptest::q;

// The view over a model with two hits, without the window around it. The model is declared first
// because the view is given its address, and so it is also destroyed last.
class ResultViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<store::Hit> hits(2);
    hits[0].Path = "/docs/a.txt";
    hits[0].Name = "a.txt";
    hits[1].Path = "/docs/b.txt";
    hits[1].Name = "b.txt";
    model.setHits(std::move(hits));
  }
  QTableView* table() { return view.findChild<QTableView*>("resultTable"); }

  app::ResultModel model;
  app::ResultView view{&model};
};

TEST_F(ResultViewTest, ColumnsStartAtTheirFirstWidths) {
  QStringList heads;
  for (int c = 0; c < model.columnCount(); ++c) {
    heads << model.headerData(c, Qt::Horizontal).toString();
  }
  // This order gives the column numbers used in the tests below: 0 name, 1 date, 2 folder, 3 type.
  EXPECT_EQ(heads, (QStringList{q("名称"), q("修改日期"), q("目录"), q("类型")}));
  // Not shown yet: no spare width to share, nothing the user set.
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(table()->columnWidth(c), app::kFirstColumnWidths[static_cast<size_t>(c)]) << c;
  }
  // Empty means that the user has set no widths, although the columns do have some.
  EXPECT_TRUE(view.columnWidths().empty());
  QHeaderView* header = table()->horizontalHeader();
  EXPECT_TRUE(header->stretchLastSection());
  EXPECT_TRUE(header->sectionsMovable());
  EXPECT_TRUE(table()->alternatingRowColors());
}

TEST_F(ResultViewTest, ContextMenuAndActivationAskForTheirWork) {
  QSignalSpy opens(&view, &app::ResultView::openRequested);
  QSignalSpy reveals(&view, &app::ResultView::revealRequested);
  const QList<QAction*> menu = table()->actions();
  ASSERT_EQ(menu.size(), 2);
  EXPECT_EQ(table()->contextMenuPolicy(), Qt::ActionsContextMenu);
  EXPECT_EQ(menu[0]->text(), q("打开文件"));
  EXPECT_EQ(menu[1]->text(), q("打开所在文件夹"));
  menu[0]->trigger();
  EXPECT_EQ(opens.count(), 1);
  menu[1]->trigger();
  EXPECT_EQ(reveals.count(), 1);
  // Emitted directly, in place of Enter or a double click; it must lead to the same request as the
  // menu's first item.
  emit table()->activated(model.index(1, 0));
  EXPECT_EQ(opens.count(), 2);
}

TEST_F(ResultViewTest, CurrentRowIsTheCurrentHit) {
  std::vector<const store::Hit*> seen;
  QObject::connect(&view, &app::ResultView::currentHitChanged,
                   [&](const store::Hit* hit) { seen.push_back(hit); });
  EXPECT_EQ(view.currentHit(), nullptr);
  view.selectFirst();
  ASSERT_EQ(seen.size(), 1u);
  // Compared by address: the view passes on the model's own hit, not a copy, so the pointer must
  // not be used after setHits() replaces the list.
  EXPECT_EQ(seen[0], model.hit(0));
  EXPECT_EQ(view.currentHit(), model.hit(0));
  // The cell is in column 2, but only its row decides which hit is current.
  table()->setCurrentIndex(table()->model()->index(1, 2));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(view.currentHit()->Name, "b.txt");
  model.setHits({});  // a new search empties the list
  EXPECT_EQ(view.currentHit(), nullptr);
}

// Four hits whose every column sorts differently from the others, and from
// the order of their characters' codes (张 < 文 < 李 < 阿, the reverse of pinyin).
class ResultSortTest : public ::testing::Test {
 protected:
  // The name must contain a dot: without one, substr() would be called with npos and throw.
  static store::Hit hit(const std::string& folder, const std::string& name, int64_t mtime) {
    store::Hit h;
    h.Path = folder + "/" + name;
    h.Name = name;
    h.Ext = name.substr(name.find_last_of('.'));
    h.Mtime = mtime;
    return h;
  }
  // This is 20 seconds into a minute, so kT + 10 and kT + 30 fall at seconds 30 and 50 of it.
  static constexpr int64_t kT = 1700000000;  // 10 and 30 seconds later share its minute
  void SetUp() override {
    // The order given here is the search's own, and it matches none of the sorted orders below.
    model.setHits({hit("/d/阿", "张三.txt", kT + 10), hit("/d/文档", "文件10.docx", kT - 30 * 86400),
                   hit("/d/张", "阿姨.pdf", kT - 86400), hit("/d/李", "文件2.xlsx", kT + 30)});
    view.resize(900, 300);
    view.show();
    // The header clicks are real mouse events at computed places, so the view must be laid out and
    // shown first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  QTableView* table() { return view.findChild<QTableView*>("resultTable"); }
  QHeaderView* header() { return table()->horizontalHeader(); }
  void clickHeader(int column) {
    // The middle of the section: its left edge in the viewport plus half its width. Near an edge
    // the mouse would take hold of the width instead of clicking.
    const QPoint at(header()->sectionViewportPosition(column) + header()->sectionSize(column) / 2,
                    header()->height() / 2);
    QTest::mouseClick(header()->viewport(), Qt::LeftButton, {}, at);
  }
  QStringList shown() {
    QStringList names;
    // Read from the table's model, which has the sorted rows; the ResultModel beneath keeps the
    // search's order.
    for (int r = 0; r < table()->model()->rowCount(); ++r) {
      names << table()->model()->index(r, 0).data().toString();
    }
    return names;
  }
  static QStringList names(std::initializer_list<const char*> utf8) {
    QStringList out;
    for (const char* n : utf8) out << q(n);
    return out;
  }

  app::ResultModel model;
  app::ResultView view{&model};
  const QStringList relevance = names({"张三.txt", "文件10.docx", "阿姨.pdf", "文件2.xlsx"});
};

TEST_F(ResultSortTest, EachHeaderCyclesFirstOrderOtherOrderThenTheSearchsOrder) {
  const struct {
    int column;
    Qt::SortOrder firstOrder;
    QStringList first;
  } cases[] = {
      // Pinyin, and 2 before 10.
      {0, Qt::AscendingOrder, names({"阿姨.pdf", "文件2.xlsx", "文件10.docx", "张三.txt"})},
      // Newest first, by the time itself: 文件2 and 张三 show the same minute.
      {1, Qt::DescendingOrder, names({"文件2.xlsx", "张三.txt", "阿姨.pdf", "文件10.docx"})},
      // The folders /d/阿, /d/李, /d/文档, /d/张.
      {2, Qt::AscendingOrder, names({"张三.txt", "文件2.xlsx", "文件10.docx", "阿姨.pdf"})},
      {3, Qt::AscendingOrder, names({"文件10.docx", "阿姨.pdf", "张三.txt", "文件2.xlsx"})},
  };
  // Each change of sort as the view reports it, column and order together.
  std::vector<std::pair<int, Qt::SortOrder>> announced;
  QObject::connect(&view, &app::ResultView::sortChanged,
                   [&](int c, Qt::SortOrder o) { announced.emplace_back(c, o); });
  ASSERT_EQ(shown(), relevance);
  // -1 stands for no sort column, that is, the search's order.
  ASSERT_EQ(view.sortColumn(), -1);
  for (const auto& c : cases) {
    const Qt::SortOrder other =
        c.firstOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    // Plain reversal is exact because no two hits share a value in any of the four columns, so no
    // ties have to keep their order.
    QStringList reversed(c.first.rbegin(), c.first.rend());
    // Cleared for each column, so that the list at the end holds just the three clicks of this
    // round.
    announced.clear();

    clickHeader(c.column);
    EXPECT_EQ(shown(), c.first) << c.column << ": " << shown().join(' ').toStdString();
    EXPECT_EQ(header()->sortIndicatorSection(), c.column);
    EXPECT_EQ(header()->sortIndicatorOrder(), c.firstOrder);
    clickHeader(c.column);
    EXPECT_EQ(shown(), reversed) << c.column << ": " << shown().join(' ').toStdString();
    EXPECT_EQ(header()->sortIndicatorOrder(), other);
    // The third click ends the cycle and must bring back the search's order, not the first order
    // again.
    clickHeader(c.column);
    EXPECT_EQ(shown(), relevance) << c.column;
    // No column carries an indicator.
    EXPECT_EQ(header()->sortIndicatorSection(), -1);
    EXPECT_EQ(view.sortColumn(), -1);
    // The return to the search's order is announced too, as column -1 with an ascending order.
    const std::vector<std::pair<int, Qt::SortOrder>> want = {
        {c.column, c.firstOrder}, {c.column, other}, {-1, Qt::AscendingOrder}};
    EXPECT_EQ(announced, want) << c.column;
  }

  // Another column's header starts that column's cycle, whatever the last one was.
  clickHeader(0);
  clickHeader(0);
  clickHeader(1);
  EXPECT_EQ(view.sortColumn(), 1);
  EXPECT_EQ(view.sortOrder(), Qt::DescendingOrder);
  EXPECT_EQ(shown(), cases[1].first);
  clickHeader(3);
  EXPECT_EQ(view.sortOrder(), Qt::AscendingOrder);
  EXPECT_EQ(shown(), cases[3].first);
}

TEST_F(ResultSortTest, RowsReadInTheOrderShownAndANewListComesSorted) {
  std::vector<std::string> previewed;
  // A null hit is noted as an empty name, so losing the current row would show in the list as
  // well.
  QObject::connect(&view, &app::ResultView::currentHitChanged,
                   [&](const store::Hit* h) { previewed.push_back(h ? h->Name : ""); });
  clickHeader(0);
  // Takes the first row as shown. In the search's order 阿姨.pdf is the third hit, so the row has to
  // be mapped back to the model.
  view.selectFirst();
  ASSERT_FALSE(previewed.empty());
  EXPECT_EQ(previewed.back(), "阿姨.pdf");
  EXPECT_EQ(view.currentHit()->Name, "阿姨.pdf");
  // The last row shown is the first hit of the search, 张三.txt.
  table()->setCurrentIndex(table()->model()->index(3, 1));
  EXPECT_EQ(previewed.back(), "张三.txt");
  EXPECT_EQ(view.currentHit()->Path, "/d/阿/张三.txt");
  std::vector<std::string> listed;
  // shownHits() gives the hits in the order on the screen.
  for (const auto& h : view.shownHits()) listed.push_back(h.Name);
  EXPECT_EQ(listed, (std::vector<std::string>{"阿姨.pdf", "文件2.xlsx", "文件10.docx", "张三.txt"}));

  // The next search's hits: sorted as the user left it, the first one current.
  model.setHits({hit("/e", "张.txt", kT), hit("/e", "李.txt", kT), hit("/e", "阿.txt", kT)});
  view.selectFirst();
  EXPECT_EQ(shown(), names({"阿.txt", "李.txt", "张.txt"}));
  EXPECT_EQ(view.currentHit()->Name, "阿.txt");
  EXPECT_EQ(previewed.back(), "阿.txt");

  // A saved sort the table cannot have is the search's order.
  view.applySort(7, Qt::DescendingOrder);
  EXPECT_EQ(view.sortColumn(), -1);
  EXPECT_EQ(shown(), names({"张.txt", "李.txt", "阿.txt"}));
  // All three hits have the same time, so only the column and the order are checked here, not the
  // rows.
  view.applySort(1, Qt::AscendingOrder);
  EXPECT_EQ(view.sortColumn(), 1);
  EXPECT_EQ(view.sortOrder(), Qt::AscendingOrder);
}

}  // namespace
