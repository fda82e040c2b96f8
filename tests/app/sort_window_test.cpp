// The result list's sort in the whole window: kept from one search to the
// next, read in the order shown by the preview, the actions and the export,
// saved with the layout and emptied by 恢复默认设置.
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include "app/prefs/preference_commands.h"
#include "app/shell/result_csv.h"
#include "app/shell/settings.h"
#include "app/startup.h"
#include "app_test_util.h"
#include "platform/files.h"
#include "window_fixture.h"

namespace {

using apptest::q;
using apptest::waitFor;

class SortWindowTest : public WindowTest {
 protected:
  // Files that all hold 合同, the ones in odd places 条款 as well.
  void seedNames(const std::vector<std::string>& names) {
    std::vector<testutil::Doc> docs;
    for (size_t i = 0; i < names.size(); ++i) {
      docs.push_back({dir.file("docs/" + names[i]), i % 2 ? "合同 条款" : "合同",
                      1700000000 + static_cast<int64_t>(i) * 3600, 10});
    }
    testutil::seed(*store(), docs);
  }
  void search(const QString& query) {
    find<QComboBox>("queryCombo")->setEditText(query);
    find<QPushButton>("searchButton")->click();
    ASSERT_TRUE(waitFor([&] { return !searches()->busy(); }));
  }
  QTableView* table() const { return find<QTableView>("resultTable"); }
  QHeaderView* header() const { return table()->horizontalHeader(); }
  void clickHeader(int column) {
    const QPoint at(header()->sectionViewportPosition(column) + header()->sectionSize(column) / 2,
                    header()->height() / 2);
    QTest::mouseClick(header()->viewport(), Qt::LeftButton, {}, at);
  }
  QStringList shown() const {
    QStringList names;
    for (int r = 0; r < table()->model()->rowCount(); ++r) {
      names << table()->model()->index(r, 0).data().toString();
    }
    return names;
  }
  QAction* action(const QString& text) const {
    for (auto* a : window->findChildren<QAction*>()) {
      if (a->text() == text) return a;
    }
    ADD_FAILURE() << text.toStdString();
    return nullptr;
  }
  QString previewed() const { return find<QLabel>("previewLabel")->text(); }
};

TEST_F(SortWindowTest, TheSortOutlivesANewSearchAndEveryReaderFollowsIt) {
  seedNames({"张三.txt", "李四.txt", "文件10.txt", "阿姨.txt", "文件2.txt", "白.txt"});
  build();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  search(q("合同"));
  ASSERT_EQ(shown().size(), 6);
  clickHeader(0);
  const QStringList all = {q("阿姨.txt"), q("白.txt"), q("李四.txt"),
                           q("文件2.txt"), q("文件10.txt"), q("张三.txt")};
  EXPECT_EQ(shown(), all) << shown().join(' ').toStdString();

  // A new query: its hits sorted the same way, the first of them current and previewed.
  search(q("条款"));
  EXPECT_EQ(shown(), (QStringList{q("阿姨.txt"), q("白.txt"), q("李四.txt")}))
      << shown().join(' ').toStdString();
  EXPECT_EQ(table()->currentIndex().row(), 0);
  ASSERT_TRUE(waitFor([&] { return previewed() == q("阿姨.txt"); })) << previewed().toStdString();

  // Open, reveal and the preview take the hit of the row as shown.
  table()->setCurrentIndex(table()->model()->index(2, 0));
  ASSERT_TRUE(waitFor([&] { return previewed() == q("李四.txt"); })) << previewed().toStdString();
  for (QAction* a : table()->actions()) a->trigger();  // 打开文件, 打开所在文件夹
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toLocalFile(), QString::fromStdString(dir.file("docs/李四.txt")));
  ASSERT_EQ(revealed.size(), 1u);
  EXPECT_EQ(revealed[0].first.toLocalFile(), QString::fromStdString(dir.file("docs/李四.txt")));

  // The export writes the rows as they are on screen: newest first here.
  clickHeader(1);
  EXPECT_EQ(shown(), (QStringList{q("白.txt"), q("阿姨.txt"), q("李四.txt")}))
      << shown().join(' ').toStdString();
  saveAnswer = QString::fromStdString(dir.file("out.csv"));
  action(q("导出搜索结果…"))->trigger();
  const std::string csv = platform::readWholeFile(dir.file("out.csv")).value_or("");
  const std::string folder = dir.file("docs");
  auto line = [&](const char* name, int i) {
    return std::string(name) + ",.txt," + app::csvTime(1700000000 + i * 3600) + "," + folder + "\r\n";
  };
  EXPECT_EQ(csv, "\xEF\xBB\xBF名称,类型,修改日期,目录\r\n" + line("白.txt", 5) +
                     line("阿姨.txt", 3) + line("李四.txt", 1));
}

TEST_F(SortWindowTest, TheSortIsSavedRestoredAndReset) {
  build();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  const struct {
    int column;
    int order;
  } clicks[] = {{1, 1}, {1, 0}, {-1, 0}, {2, 0}, {2, 1}};
  for (const auto& c : clicks) {
    clickHeader(c.column < 0 ? 1 : c.column);
    const app::Settings saved = app::loadSettings(ctx->settingsPath);
    EXPECT_EQ(saved.SortColumn, c.column);
    EXPECT_EQ(saved.SortOrder, c.order);
    EXPECT_EQ(ctx->settings.SortColumn, c.column);
  }

  // The next start sorts as the user left it.
  delete window;
  window = nullptr;
  ctx->settings = app::loadSettings(ctx->settingsPath);
  build();
  app::startupStepA(*window);
  EXPECT_EQ(header()->sortIndicatorSection(), 2);
  EXPECT_EQ(header()->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(app::loadSettings(ctx->settingsPath).SortColumn, 2);

  // 恢复默认设置: the search's order, in the file and on screen at once.
  {
    apptest::BoxAnswerer yes(QMessageBox::Yes);
    action(q("恢复默认设置…"))->trigger();
  }
  EXPECT_EQ(header()->sortIndicatorSection(), -1);
  EXPECT_EQ(ctx->settings.SortColumn, -1);
  EXPECT_EQ(app::loadSettings(ctx->settingsPath).SortColumn, -1);
}

}  // namespace
