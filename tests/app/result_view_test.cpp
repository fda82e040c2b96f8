// The result list alone: its columns, its context menu and the current hit.
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>

#include "app/window/result_model.h"
#include "app/window/result_view.h"
#include "app_test_util.h"

namespace {

using apptest::q;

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
  EXPECT_EQ(heads, (QStringList{q("名称"), q("修改日期"), q("目录"), q("类型")}));
  // Not shown yet: no spare width to share, nothing the user set.
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(table()->columnWidth(c), app::kFirstColumnWidths[static_cast<size_t>(c)]) << c;
  }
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
  EXPECT_EQ(seen[0], model.hit(0));
  EXPECT_EQ(view.currentHit(), model.hit(0));
  table()->setCurrentIndex(table()->model()->index(1, 2));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(view.currentHit()->Name, "b.txt");
  model.setHits({});  // a new search empties the list
  EXPECT_EQ(view.currentHit(), nullptr);
}

}  // namespace
