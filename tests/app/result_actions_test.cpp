// Narrowing a search by folder and type in the whole window, and what can be
// done with a hit: open it, reveal it, export the list. Files are handed to
// recorders in place of the desktop, so the tests check the very URL that
// would be handed over.
#include <QAction>
#include <QComboBox>
#include <QDBusConnection>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <filesystem>

#include "app/actions/desktop.h"
#include "app/actions/file_dialogs.h"
#include "app/filters/type_filter.h"
#include "app/shell/result_csv.h"
#include "app/window/result_model.h"
#include "app_test_util.h"
#include "platform/files.h"
#include "type_dialog_answerer.h"
#include "window_fixture.h"

namespace {

// The file dialogs speak Chinese: folders have a type name, dates follow
// the default locale; they open in Documents, then where the user last was.
TEST(FileDialogs, ChineseTypesAndTheStartFolder) {
  testutil::TempDir dir;
  EXPECT_EQ(app::ChineseFileTypes().type(QFileInfo(QString::fromStdString(dir.path()))), apptest::q("文件夹"));
  EXPECT_NE(app::ChineseFileTypes().type(QFileInfo(QString::fromStdString(dir.write("a.txt", "x")))),
            apptest::q("文件夹"));

  // Test mode holds for the whole process, so the last line of the test switches it off again for
  // the tests that follow.
  QStandardPaths::setTestModeEnabled(true);
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The folder may not exist yet, and a start folder that is missing would not do for the dialog
  // check below.
  QDir().mkpath(docs);
  const QString chosen = QString::fromStdString(dir.file("sub"));
  QDir().mkpath(chosen);
  EXPECT_EQ(app::dialogStartFolder(QString()), docs);
  // A remembered folder that has since gone falls back to Documents instead of being passed on.
  EXPECT_EQ(app::dialogStartFolder(chosen + "/gone"), docs);
  EXPECT_EQ(app::dialogStartFolder(chosen), chosen);
  // The save dialog blocks its caller, so the answer is armed beforehand and runs from the
  // dialog's own event loop.
  QTimer::singleShot(200, [&] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    EXPECT_EQ(d->directory().absolutePath(), QFileInfo(docs).absoluteFilePath());
    d->selectFile(chosen + "/out.csv");
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(d, "accept");
  });
  EXPECT_EQ(app::chooseSaveFileDialog(nullptr, "t", QString(), "out.csv", "CSV (*.csv)"),
            chosen + "/out.csv");
  QStandardPaths::setTestModeEnabled(false);
}

using apptest::q;
using apptest::waitFor;

// These bytes are not valid UTF-8, so a path that went through ordinary text on its way would come
// back changed.
const std::string kGbkName = "\xB1\xA8\xB8\xE6.txt";  // 报告.txt in GBK bytes

// Builds a hit from its path alone: "/d/a.txt" gives the name "a.txt" and the type ".txt" with its
// dot. A path without a slash is its own name, since npos + 1 is 0, and a name without a dot gets
// an empty type. Nothing is created on disk.
store::Hit hit(const std::string& path, int64_t mtime = 1706922300, bool semantic = false) {
  store::Hit h;
  h.Path = path;
  h.Name = path.substr(path.find_last_of('/') + 1);
  const size_t dot = h.Name.find_last_of('.');
  h.Ext = dot == std::string::npos ? "" : h.Name.substr(dot);
  h.Mtime = mtime;
  h.Semantic = semantic;
  return h;
}

// Works the whole window through its named widgets. What would go to the desktop or a save dialog
// ends up in the recorders opened, revealed and saveAsked, which the tests then compare.
class ResultActionsTest : public WindowTest {
 protected:
  // Sets mode and text, presses the button and waits until the search is over, so the caller can
  // read the hits at once. A timeout fails the test but returns only from this helper; the caller
  // goes on.
  void search(const QString& query, int mode) {
    find<QComboBox>("modeCombo")->setCurrentIndex(mode);
    find<QComboBox>("queryCombo")->setEditText(query);
    find<QPushButton>("searchButton")->click();
    ASSERT_TRUE(waitFor([&] { return !searches()->busy(); }));
  }
  std::vector<std::string> hitPaths() const {
    std::vector<std::string> out;
    for (const auto& h : searches()->model()->hits()) out.push_back(h.Path);
    return out;
  }
  QTableView* table() const { return find<QTableView>("resultTable"); }
  // The row is counted in the table's own model, that is, as shown on the screen.
  void selectRow(int row) { table()->setCurrentIndex(table()->model()->index(row, 0)); }
  QAction* tableAction(const QString& text) const {
    for (QAction* a : table()->actions()) {
      if (a->text() == text) return a;
    }
    // Records the text that was looked for, since a null pointer alone would not tell which action
    // is absent.
    ADD_FAILURE() << text.toStdString();
    return nullptr;
  }
  QAction* exportAction() const {
    for (QAction* a : find<QMenu>("fileMenu")->actions()) {
      if (a->text() == q("导出搜索结果…")) return a;
    }
    ADD_FAILURE() << "no export item";
    return nullptr;
  }
  QString status() const { return find<QLabel>("statusLabel")->text(); }
};

TEST_F(ResultActionsTest, FolderAndTypeFiltersNarrowEveryMode) {
  // Four files under a and one under b, so that folder and type each have something to leave out.
  for (const char* f : {"a/合同.pdf", "a/合同.docx", "a/合同.txt", "a/sub/合同2.pdf", "b/合同.pdf"}) {
    dir.write(std::string("tree/") + f, "x");
  }
  // The files hold just "x"; this text takes the place of their content. It is the same for all of
  // them, so only the filters can tell the files apart.
  ctx->extractor = [](const std::string&, int64_t) -> common::Result<std::string> {
    return std::string("采购合同条款 甲方 乙方");
  };
  // The settings are filled in before build(), because the window reads them when it starts.
  ctx->settings.CustomDirs = {dir.file("tree/a")};
  ctx->settings.TypeNames = {"PDF 文档"};  // restored at start
  build();
  runs()->startIndex(app::RunKind::Manual);
  ASSERT_TRUE(waitFor([&] { return !runs()->busy(); }));
  ASSERT_EQ(*store()->Count(), 4);  // the custom folder only
  dir.write("tree/b/合同.pdf", "x");
  // A run over b alone adds its one file and keeps the four already indexed, hence the 5 below.
  runs()->startIndex(app::RunKind::Manual, dir.file("tree/b"));
  ASSERT_TRUE(waitFor([&] { return !runs()->busy(); }));
  ASSERT_EQ(*store()->Count(), 5);

  // The setting said PDF 文档, yet the box shows PDF/OFD 文档: a saved name may differ from the label
  // it is shown under.
  EXPECT_EQ(find<QComboBox>("typeCombo")->currentText(), q("PDF/OFD 文档"));
  find<QComboBox>("dirCombo")->setCurrentIndex(1);  // the custom folder
  // What is left when both filters apply: b/合同.pdf has the right type but the wrong folder, while
  // 合同.docx and 合同.txt have the right folder but the wrong type.
  const std::vector<std::string> pdfsInA = {dir.file("tree/a/sub/合同2.pdf"),
                                            dir.file("tree/a/合同.pdf")};
  // One query for each row of the mode box. The third is for the regex mode, where the dot stands
  // for 款.
  const char* queries[] = {"合同条款", "合同条款", "合同条.", "合同条款", "合同条款"};
  for (int mode = 0; mode < 5; ++mode) {
    search(q(queries[mode]), mode);
    std::vector<std::string> got = hitPaths();
    // Both lists are sorted, as the modes may rank the hits differently and only the set matters
    // here.
    std::sort(got.begin(), got.end());
    std::vector<std::string> want = pdfsInA;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "mode " << mode;
  }

  // Word 文档 as well; then the whole index with all types.
  {
    // The answerer has to exist before the dialog opens, and the braces end it with that one
    // dialog.
    apptest::TypeDialogAnswerer a({2}, true);
    find<app::TypeFilter>("typeFilter")->openTypeDialog();
  }
  search(q("合同条款"), 0);
  // The folder is still a, so these are its two PDFs and 合同.docx.
  EXPECT_EQ(hitPaths().size(), 3u);
  {
    apptest::TypeDialogAnswerer a({0}, true);
    find<app::TypeFilter>("typeFilter")->openTypeDialog();
  }
  find<QComboBox>("dirCombo")->setCurrentIndex(0);
  search(q("合同条款"), 0);
  // With neither filter left, all five indexed files match, b/合同.pdf among them.
  EXPECT_EQ(hitPaths().size(), 5u);
}

TEST_F(ResultActionsTest, OpenAndRevealHandOverTheVeryFile) {
  // Names that would change if decoded once too often, split at spaces, run by a shell or taken
  // for options. A file really called "100%25 …" must have its percent sign encoded as %25 again,
  // or it would come back as "100% …".
  const std::string names[] = {"a & b.txt",     "100%25 完成%.docx", "x;y.pdf", "$(touch pwned).txt",
                               "-rf --help.txt", "`id` 'q' \"d\".txt", kGbkName, "报价,最终版.xlsx"};
  std::vector<store::Hit> hits;
  for (const auto& n : names) hits.push_back(hit(dir.file("docs/" + n)));
  build();
  searches()->model()->setHits(hits);
  table()->setFocus();

  for (size_t i = 0; i < hits.size(); ++i) {
    const std::string& path = hits[i].Path;
    selectRow(static_cast<int>(i));
    QTest::keyClick(table(), Qt::Key_Return);  // Enter opens
    tableAction(q("打开文件"))->trigger();
    tableAction(q("打开所在文件夹"))->trigger();
    // Each row adds two opens, by Enter and by the menu, and one reveal: 2 and 1 after the first
    // row, 4 and 2 after the second. The check is fatal because the lines below index into these
    // lists.
    ASSERT_EQ(opened.size(), 2 * (i + 1)) << path;
    ASSERT_EQ(revealed.size(), i + 1) << path;
    for (const QUrl& u : {opened[2 * i], opened[2 * i + 1], revealed[i].first}) {
      EXPECT_TRUE(u.isLocalFile()) << path;
      EXPECT_EQ(app::pathOfUrl(u), path);
      // Qt hands a URL to xdg-open as one word of a command it splits itself,
      // never through a shell: the encoded URL must stay one word.
      const QString encoded = QString::fromLatin1(u.toEncoded());
      // A bare space would show here: "a & b.txt" left unencoded would split into further words
      // instead of giving exactly two.
      EXPECT_EQ(QProcess::splitCommand(QStringLiteral("xdg-open ") + encoded),
                (QStringList{QStringLiteral("xdg-open"), encoded}))
          << path;
    }
    EXPECT_EQ(app::pathOfUrl(revealed[i].second), dir.file("docs"));
  }
  // The GBK name is shown readably, not as replacement marks.
  EXPECT_EQ(searches()->model()->cellText(6, 0), q("报告.txt"));

  // Without a current row nothing is handed over.
  searches()->model()->setHits({});
  tableAction(q("打开文件"))->trigger();
  tableAction(q("打开所在文件夹"))->trigger();
  // Still the totals from the loop, so the two triggers on the empty list added nothing.
  EXPECT_EQ(opened.size(), 2 * hits.size());
  EXPECT_EQ(revealed.size(), hits.size());
}

TEST_F(ResultActionsTest, DoubleClickOpens) {
  build();
  searches()->model()->setHits({hit("/d/合同.docx")});
  // The cell's rectangle and the mouse events need a window that is laid out and on the screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  const QRect cell = table()->visualRect(table()->model()->index(0, 0));
  QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_TRUE(opened.empty());  // one click only selects
  QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(app::pathOfUrl(opened[0]), "/d/合同.docx");
}

TEST_F(ResultActionsTest, RevealWithoutAFileManagerOpensTheFolder) {
  // No session bus: nobody can answer ShowItems.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/fsearch-test-bus");
  if (QDBusConnection::sessionBus().isConnected()) {
    GTEST_SKIP() << "this process already holds a real session bus";
  }
  std::vector<QUrl> folders;
  app::revealWithDesktop(app::fileUrl("/d/x & y.txt"), app::fileUrl("/d"), [&](const QUrl& u) {
    folders.push_back(u);
    return true;
  });
  // The fallback may come only once events have been handled, so it is waited for rather than
  // expected at once.
  ASSERT_TRUE(waitFor([&] { return !folders.empty(); }));
  // The folder is opened, not the file: opening the file would start its program.
  EXPECT_EQ(app::pathOfUrl(folders[0]), "/d");
}

TEST_F(ResultActionsTest, ExportWritesTheListAndReportsIt) {
  build();
  // One hit for each special case of the export: a comma in the name, a semantic hit, a name in
  // GBK bytes and a name that begins like a formula.
  searches()->model()->setHits({hit("/d/报价,最终版.xlsx"), hit("/d/近似.docx", 1706922300, true),
                                hit("/d/" + kGbkName), hit("/d/=HYPERLINK(1).txt")});
  saveAnswer = QString::fromStdString(dir.file("导出.csv"));
  exportAction()->trigger();
  EXPECT_EQ(saveAsked, QStringList{q("导出搜索结果|tarnwick-results.csv|CSV 文件 (*.csv)")});
  // Formatted by the function under test's own helper, so the expected text holds in whatever time
  // zone the test runs.
  const std::string when = app::csvTime(1706922300);
  // The list starts with a UTF-8 byte order mark and its lines end in CRLF. Only the field with a
  // comma is quoted, the GBK name is written as UTF-8, and the leading "=" gets an apostrophe so
  // that a spreadsheet reads it as text.
  EXPECT_EQ(platform::readWholeFile(dir.file("导出.csv")).value_or(""),
            "\xEF\xBB\xBF名称,类型,修改日期,目录\r\n"
            "\"报价,最终版.xlsx\",.xlsx," + when + ",/d\r\n"
            "近似.docx,.docx," + when + ",/d\r\n"
            "报告.txt,.txt," + when + ",/d\r\n"
            "'=HYPERLINK(1).txt,.txt," + when + ",/d\r\n");
  EXPECT_EQ(status(), q("已导出 4 条结果到 ") + saveAnswer);

  // The next dialog, in this start or the next, opens where this one was left.
  exportAction()->trigger();
  const QString folder = QString::fromStdString(dir.path());
  // The first dialog had no folder to start from; the second got the one that held the exported
  // file.
  EXPECT_EQ(dialogStarts, (QStringList{QString(), folder}));
  EXPECT_EQ(app::loadSettings(ctx->settingsPath).DialogDir, dir.path());
}

TEST_F(ResultActionsTest, ExportWithoutHitsOrCancelledWritesNothing) {
  build();
  const QString before = status();
  {
    apptest::BoxAnswerer boxes;
    exportAction()->trigger();
    EXPECT_EQ(boxes.titles, QStringList{q("提示")});
    EXPECT_EQ(boxes.texts, QStringList{q("当前没有搜索结果可导出，请先搜索。")});
  }
  // The empty list is noticed before a file name is asked for.
  EXPECT_TRUE(saveAsked.isEmpty());
  searches()->model()->setHits({hit("/d/a.txt")});
  exportAction()->trigger();  // saveAnswer empty: cancelled
  EXPECT_EQ(saveAsked.size(), 1);
  EXPECT_EQ(status(), before);
}

TEST_F(ResultActionsTest, FailedExportKeepsTheEarlierFile) {
  build();
  const std::string target = dir.write("results.csv", "earlier export");
  // The file written beside the target cannot be created.
  std::filesystem::create_directory(target + ".tmp");
  searches()->model()->setHits({hit("/d/a.txt")});
  saveAnswer = QString::fromStdString(target);
  const QString before = status();
  {
    apptest::BoxAnswerer boxes;
    exportAction()->trigger();
    EXPECT_EQ(boxes.titles, QStringList{q("导出失败")});
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_FALSE(boxes.texts[0].isEmpty());
  }
  // The side file comes first, so when it fails the target has not been touched.
  EXPECT_EQ(platform::readWholeFile(target).value_or(""), "earlier export");
  EXPECT_EQ(status(), before);
}

TEST_F(ResultActionsTest, IndexResetShowsAllTypesAgain) {
  ctx->settings.TypeNames = {"PDF 文档", "幻灯片"};
  build();
  EXPECT_EQ(find<QComboBox>("typeCombo")->currentText(), q("PDF/OFD 文档、幻灯片"));
  {
    // resetAll() asks before it acts; Yes lets it go on.
    apptest::BoxAnswerer boxes(QMessageBox::Yes);
    runs()->resetAll();
  }
  EXPECT_TRUE(ctx->settings.TypeNames.empty());
  EXPECT_EQ(find<QComboBox>("typeCombo")->currentText(), q("全部文件类型"));
  // An empty list of extensions means no limit by type.
  EXPECT_TRUE(find<app::TypeFilter>("typeFilter")->exts().empty());
}

}  // namespace
