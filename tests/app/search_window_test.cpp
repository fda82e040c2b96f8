// Searching from the window: the request, the history, the top-up, the
// status texts and the result rows; and a whole session from an empty
// data folder.
#include <QComboBox>
#include <QFileIconProvider>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QTableView>
#include <filesystem>

#include "app/window/app_icon.h"
#include "app/filters/scope_filter.h"
#include "app/window/icons.h"
#include "app/window/search_bar.h"
#include "app/window/result_model.h"
#include "app/shell/settings.h"
#include "app/shell/type_groups.h"
#include "app_test_util.h"
#include "window_fixture.h"

namespace {

using apptest::q;
using apptest::waitFor;

// Drives the built window through its named child widgets and checks what comes back in the status
// label, the result model, the settings and the table. Most tests seed the fixture's store with
// add(), build the window and call search(), which waits until the search is over; status(),
// history() and row() then read the outcome. Store, settings and window come from WindowTest and
// last for the whole test, so history, rows and filters left by one search still count in the
// next.
class SearchWindowTest : public WindowTest {
 protected:
  struct Doc {
    std::string path, content;
  };
  // Every document gets the time 1700000000 and the size 10, whatever its content; the date, size
  // and cell tests rely on both values.
  void add(const std::vector<Doc>& docs) {
    std::vector<testutil::Doc> seeded;
    for (const auto& d : docs) seeded.push_back({d.path, d.content, 1700000000, 10});
    testutil::seed(*store(), seeded);
  }
  // Types query, runs the search and waits for its completion.
  void search(const QString& query, int mode = 0) {
    // Set on each call, so a search without a mode goes back to index 0 even after one in another
    // mode.
    find<QComboBox>("modeCombo")->setCurrentIndex(mode);
    find<QComboBox>("queryCombo")->setEditText(query);
    find<QPushButton>("searchButton")->click();
    // A fatal assertion leaves only this helper: after a timeout the calling test goes on with its
    // next line.
    ASSERT_TRUE(waitFor([&] { return !searches()->busy(); }));
  }
  QString status() const { return find<QLabel>("statusLabel")->text(); }
  QStringList history() const {
    // The cast gives null for a model of another type, and the history then reads as empty instead
    // of crashing.
    auto* m = qobject_cast<QStringListModel*>(find<QComboBox>("queryCombo")->model());
    return m ? m->stringList() : QStringList();
  }
  QStringList row(int r) const {
    QStringList out;
    for (int c = 0; c < 4; ++c) out << searches()->model()->cellText(r, c);
    return out;
  }
};

TEST_F(SearchWindowTest, EmptyQueryDoesNothing) {
  auto* w = build();
  const QString before = status();
  find<QComboBox>("queryCombo")->setEditText(q("  \t "));
  find<QPushButton>("searchButton")->click();
  // Read straight after the click, with no wait: a query of blanks must be turned away before a
  // search starts.
  EXPECT_FALSE(searches()->busy());
  EXPECT_EQ(w->windowTitle(), q("Tarnwick"));
  EXPECT_EQ(status(), before);
  EXPECT_TRUE(ctx->settings.History.empty());
  EXPECT_EQ(history().size(), 0);
}

TEST_F(SearchWindowTest, HistoryTitleAndTrimmedQuery) {
  add({{"/d/a.txt", "合同 内容"}});
  // The word searched below is already second here. Searching it again must move it to the front
  // without a copy: two entries before, two after.
  ctx->settings.History = {"旧的", "合同"};
  auto* w = build();
  search(q("  合同 "));
  EXPECT_EQ(find<QComboBox>("queryCombo")->currentText(), q("合同"));
  EXPECT_EQ(w->windowTitle(), q("合同 - Tarnwick"));
  EXPECT_EQ(ctx->settings.History, (std::vector<std::string>{"合同", "旧的"}));
  EXPECT_EQ(history(), (QStringList{q("合同"), q("旧的")}));
  // The window is still open, so the history must reach the settings file with the search itself,
  // not at closing.
  EXPECT_EQ(app::loadSettings(ctx->settingsPath).History, ctx->settings.History);
  // Two old entries and twenty new ones make 22; the list keeps the newest 20, which leaves 1 as
  // the last.
  for (int i = 1; i <= 20; ++i) search(QString::number(i));
  EXPECT_EQ(history().size(), 20);
  EXPECT_EQ(history().front(), q("20"));
  EXPECT_EQ(history().back(), q("1"));  // 合同 and 旧的 pushed out
}

TEST_F(SearchWindowTest, SecondRequestWhileBusyIsDropped) {
  add({{"/d/a.txt", "合同 内容"}});
  build();
  find<QComboBox>("queryCombo")->setEditText(q("合同"));
  find<QPushButton>("searchButton")->click();
  ASSERT_TRUE(searches()->busy());
  EXPECT_EQ(status(), q("正在搜索…"));
  find<QComboBox>("queryCombo")->setEditText(q("别的"));
  find<QPushButton>("searchButton")->click();  // dropped: not even in the history
  EXPECT_EQ(ctx->settings.History, std::vector<std::string>{"合同"});
  ASSERT_TRUE(waitFor([&] { return !searches()->busy(); }));
  // The one row is the hit for 合同: the running search finishes undisturbed although the box now
  // reads 别的.
  EXPECT_EQ(searches()->model()->rowCount(), 1);
}

TEST_F(SearchWindowTest, ThinNormalResultIsToppedUp) {
  // Three files hold 制动片; two hold only 刹车片, a synonym that a plain text match cannot find. The
  // five zebra files serve the case where the direct hits are already enough.
  add({{"/d/a1.txt", "制动片 报价 一"},
       {"/d/a2.txt", "制动片 报价 二"},
       {"/d/a3.txt", "制动片 报价 三"},
       {"/d/b1.md", "刹车片 报价单"},
       {"/d/b2.md", "刹车片 价格表"},
       {"/e/0.txt", "zebra"},
       {"/e/1.txt", "zebra"},
       {"/e/2.txt", "zebra"},
       {"/e/3.txt", "zebra"},
       {"/e/4.txt", "zebra"}});
  build();
  search(q("制动片"));
  ASSERT_EQ(searches()->model()->rowCount(), 5) << status().toStdString();
  for (int r = 0; r < 3; ++r) EXPECT_FALSE(row(r)[0].contains(q("（语义）"))) << r;
  // The added rows follow the three direct hits, but their order between themselves is left open,
  // hence the sort.
  QStringList added{row(3)[0], row(4)[0]};
  added.sort();
  EXPECT_EQ(added, (QStringList{q("b1.md（语义）"), q("b2.md（语义）")}));
  // The time taken differs from run to run, so the text is checked on both sides of it. The 5
  // includes the added rows: 3 direct and 2 by meaning.
  EXPECT_TRUE(status().startsWith(q("返回 5 个结果，耗时 "))) << status().toStdString();
  EXPECT_TRUE(status().endsWith(q(" 秒，搜索完成。（含 2 个语义相近结果）"))) << status().toStdString();
  EXPECT_EQ(find<QTableView>("resultTable")->currentIndex().row(), 0);

  search(q("zebra"));  // exactly five: no top-up
  EXPECT_EQ(searches()->model()->rowCount(), 5);
  EXPECT_TRUE(status().endsWith(q("搜索完成。"))) << status().toStdString();

  for (int mode : {1, 2, 3, 4}) {  // other modes: never topped up
    search(q("制动片"), mode);
    for (int r = 0; r < searches()->model()->rowCount(); ++r) {
      // Mode 4 finds by meaning, so each of its rows must carry the mark; in modes 1 to 3 no row
      // may.
      EXPECT_EQ(row(r)[0].contains(q("（语义）")), mode == 4) << mode;
    }
    EXPECT_FALSE(status().contains(q("语义相近"))) << mode;
  }
}

TEST_F(SearchWindowTest, LimitTextAndRegexError) {
  std::vector<Doc> docs;
  // Exactly as many files as the list will show: reaching the limit is enough for the note, no
  // further hit is needed.
  for (int i = 0; i < 500; ++i) docs.push_back({"/many/" + std::to_string(i) + ".txt", "gamma"});
  add(docs);
  build();
  search(q("gamma"));
  EXPECT_EQ(searches()->model()->rowCount(), 500);
  EXPECT_TRUE(status().startsWith(q("返回 500 个结果（已达显示上限），耗时 "))) << status().toStdString();

  // What the engine says comes after a sentence that says what to check.
  search(q("gam("), 2);
  EXPECT_EQ(status(), q("搜索出错：正则表达式写法有误，请检查括号和转义（error parsing regexp: missing ): gam(）"));
  EXPECT_EQ(searches()->model()->rowCount(), 500);  // the old results stay
  // A line too long for the status row is whole in its tooltip.
  search(q("gamma AND AND"), 3);
  EXPECT_TRUE(status().startsWith(q("搜索出错：高级搜索语法有误，请检查引号、括号和 AND/OR/NOT（fts5"))) << status().toStdString();
  EXPECT_EQ(find<QLabel>("statusLabel")->toolTip(),
            q("搜索出错：高级搜索语法有误，请检查引号、括号和 AND/OR/NOT（fts5: syntax error near \"AND\"）"));

  // The query syntax takes short Chinese words, not other short ones, and
  // not inside NEAR().
  search(q("\"张九龄\" NOT ab"), 3);
  // 张九龄 has three characters and passes; the message must name ab, the word that is too short.
  EXPECT_EQ(status(), q("搜索出错：高级搜索不能搜索少于三个字的非中文词（ab），请改用普通搜索"));
  EXPECT_EQ(searches()->model()->rowCount(), 500);
  search(q("NEAR(张九龄 王维)"), 3);
  EXPECT_EQ(status(), q("搜索出错：高级搜索的 NEAR()、+ 和 ^ 里不能用少于三个字的词（王维），请改写查询或改用普通搜索"));

  // Unlike the failed searches above, one that succeeds with no hits does replace the 500 old
  // rows.
  search(q("nothing-here"));
  EXPECT_EQ(searches()->model()->rowCount(), 0);
  EXPECT_EQ(find<QLabel>("previewLabel")->text(), q("（没有找到匹配的文件）"));
  EXPECT_TRUE(find<QPlainTextEdit>("previewEdit")->toPlainText().isEmpty());
}

TEST_F(SearchWindowTest, OptionsFromTheSearchBar) {
  build();
  // Changing the index is enough for these getters; no search has to run first.
  find<QComboBox>("modeCombo")->setCurrentIndex(3);
  find<QComboBox>("fieldCombo")->setCurrentIndex(2);
  EXPECT_EQ(find<app::SearchBar>("searchBar")->mode(), store::SearchMode::Fts);
  auto* scope = find<app::ScopeFilter>("scopeFilter");
  EXPECT_EQ(scope->field(), store::SearchScope::Content);
  EXPECT_EQ(scope->scopePrefix(), "");
}

// The date and size choices reach the search: files from 2023 are not
// "today", and 10-byte files are under 100 KB.
TEST_F(SearchWindowTest, DateAndSizeChoicesNarrowTheSearch) {
  build();
  add({{"/d/a.txt", "ledger"}});
  // Qt emits activated() only for a user's choice, not for setCurrentIndex(), so the helper emits
  // it itself.
  auto choose = [&](const char* name, int row) {
    auto* c = find<QComboBox>(name);
    c->setCurrentIndex(row);
    emit c->activated(row);
  };
  choose("sizeCombo", 1);  // 小于 100 KB
  search(QStringLiteral("ledger"));
  EXPECT_EQ(searches()->model()->rowCount(), 1);
  // The size choice stays in force. It alone let the file through, so the drop from one row to
  // none is due to the date.
  choose("dateCombo", 1);  // 今天
  search(QStringLiteral("ledger"));
  EXPECT_EQ(searches()->model()->rowCount(), 0);
}

TEST_F(SearchWindowTest, ResultCells) {
  add({{"/d/sub/报告.docx", "季度 报告"}, {"/d/README", "季度"}});
  build();
  search(q("季度"));
  ASSERT_EQ(searches()->model()->rowCount(), 2);
  QStringList names{row(0)[0], row(1)[0]};
  // The order of the hits is left open. With exactly two rows, 1 - docx is the other one.
  const int docx = row(0)[0] == q("报告.docx") ? 0 : 1;
  const QString when = QString::fromStdString(store::FormatTime(1700000000));
  EXPECT_EQ(row(docx), (QStringList{q("报告.docx"), when, q("/d/sub"), q("DOCX")}));
  EXPECT_EQ(row(1 - docx), (QStringList{q("README"), when, q("/d"), QString()}));
  auto* m = searches()->model();
  EXPECT_EQ(m->columnCount(), 4);
  EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), q("目录"));
  EXPECT_TRUE(m->data(m->index(0, 0), Qt::DecorationRole).canConvert<QIcon>());
  EXPECT_FALSE(m->data(m->index(0, 1), Qt::DecorationRole).isValid());
  // Row 5 lies past the two results: the model must answer with empty text and a null hit, not
  // read beyond its list.
  EXPECT_EQ(m->cellText(5, 0), QString());
  EXPECT_EQ(m->hit(5), nullptr);
}

TEST(Icons, TwelveEmbeddedIconsOf24Pixels) {
  for (const char* name : {"alltypes", "sheet", "word", "pdf", "slides", "book", "code", "tag",
                           "doclines", "grid", "folder", "drive"}) {
    const QPixmap p = app::iconBitmap(name);
    ASSERT_FALSE(p.isNull()) << name;
    EXPECT_EQ(p.size(), QSize(24, 24)) << name;
    EXPECT_EQ(p.devicePixelRatio(), 1.0);
    EXPECT_TRUE(p.hasAlphaChannel()) << name;
  }
  EXPECT_TRUE(app::iconBitmap("missing").isNull());
  EXPECT_FALSE(app::appIconCached().isNull());
  // QPixmap has no equality operator, so the badges are compared as images.
  EXPECT_EQ(app::typeBadge(3).toImage(), app::iconBitmap("pdf").toImage());
  EXPECT_EQ(app::typeBadge(0).toImage(), app::iconBitmap("alltypes").toImage());
  EXPECT_EQ(app::typeBadge(7).toImage(), app::iconBitmap("picture").toImage());
  // An index equal to the group count falls back to the same icon as index 0.
  EXPECT_EQ(app::typeBadge(app::kTypeGroupCount).toImage(), app::iconBitmap("alltypes").toImage());
  EXPECT_EQ(app::scopeBadge(1).toImage(), app::iconBitmap("tag").toImage());
  EXPECT_EQ(app::scopeBadge(2).toImage(), app::iconBitmap("doclines").toImage());
  EXPECT_EQ(app::scopeBadge(-1).toImage(), app::iconBitmap("grid").toImage());
}

// A whole session: an empty data folder, a run over a small tree of real
// documents, a search, and the rows read back.
TEST_F(SearchWindowTest, IndexThenSearchEndToEnd) {
  namespace fs = std::filesystem;
  const std::string root = dir.file("home/Documents");
  fs::create_directories(root + "/合同");
  fs::create_directories(root + "/other");
  fs::copy_file(testutil::fixture("text/utf8.txt"), root + "/合同/utf8.txt");
  fs::copy_file(testutil::fixture("text/gbk.txt"), root + "/other/gbk.txt");
  fs::copy_file(testutil::fixture("text/named.html"), root + "/other/named.html");
  fs::copy_file(testutil::fixture("text/zh-libreoffice.rtf"), root + "/zh.rtf");
  // Set before build(). The run below is given no folder, yet must find exactly the four files of
  // this tree.
  priority = {root};
  ASSERT_EQ(*store()->Count(), 0);
  build();
  runs()->startIndex(app::RunKind::Manual);
  ASSERT_TRUE(waitFor([&] { return !runs()->busy(); }));
  EXPECT_TRUE(status().startsWith(q("索引完成：共 4 个文件（新增 4，"))) << status().toStdString();

  // Three hits are below the five that make a top-up needless, yet named.html must not be added as
  // a near match.
  search(q("A-1024"));
  ASSERT_EQ(searches()->model()->rowCount(), 3) << status().toStdString();
  // Joined as name|time|folder|type and sorted, so the order of the hits does not matter. Only
  // both ends are compared, because the time depends on the copied file.
  QStringList rows{row(0).join('|'), row(1).join('|'), row(2).join('|')};
  rows.sort();
  EXPECT_TRUE(rows[0].startsWith(q("gbk.txt|"))) << rows[0].toStdString();
  EXPECT_TRUE(rows[0].endsWith(QString::fromStdString("|" + root + "/other|TXT")));
  EXPECT_TRUE(rows[1].startsWith(q("utf8.txt|")));
  EXPECT_TRUE(rows[1].endsWith(QString::fromStdString("|" + root + "/合同|TXT")));
  EXPECT_TRUE(rows[2].startsWith(q("zh.rtf|")));
  EXPECT_TRUE(rows[2].endsWith(QString::fromStdString("|" + root + "|RTF")));
  EXPECT_TRUE(status().startsWith(q("返回 3 个结果，耗时 ")));
  EXPECT_EQ(find<QTableView>("resultTable")->currentIndex().row(), 0);

  search(q("引号"));
  // Other files may be listed too; only the first place is fixed.
  ASSERT_GE(searches()->model()->rowCount(), 1);
  EXPECT_EQ(row(0)[0], q("named.html"));
  EXPECT_EQ(row(0)[3], q("HTML"));
}

}  // namespace
