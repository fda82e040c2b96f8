// The main window on the offscreen platform: widgets, menus, status line
// and the window's own commands.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "app/layout/layout_memory.h"
#include "app/window/search_bar.h"
#include "app/window/window_commands.h"
#include "app/window/window_font.h"
#include "platform/files.h"
#include "app_test_util.h"
#include "type_dialog_answerer.h"
#include "window_fixture.h"

namespace {

// Checks the main window as buildMainWindow leaves it, then its commands and the two start-up
// steps that complete it. Tests that need files or settings put them in before build(), which
// works out the first status text from the store's count and the number of custom folders.
// Widgets, menus and controllers are then found by object name, so those names are part of what is
// tested. Slots are called by name through the meta-object, and modal boxes are answered by a
// timer armed before the blocking call. The class has the same name as the shared fixture, hence
// the leading :: on its base.
class WindowTest : public ::WindowTest {
 protected:
  // The slot is looked up by name and argument type at run time. A mismatch does not fail to
  // compile; the label just keeps its old text.
  void setStatus(const QString& text) {
    QMetaObject::invokeMethod(window, "setStatus", Q_ARG(QString, text));
  }
  app::WindowCommands* commands() const { return find<app::WindowCommands>("windowCommands"); }
};

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

QStringList comboItems(const QComboBox* c) {
  QStringList out;
  for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
  return out;
}

// Item texts of a menu; a separator is "----", a checkable item ends in " [x]"
// or " [ ]", a submenu is followed by its items in braces.
QStringList menuItems(const QMenu* m) {
  QStringList out;
  for (QAction* a : m->actions()) {
    // The order of the branches matters: a separator has no useful text, and an item with a
    // submenu must be expanded before the test for a tick mark.
    if (a->isSeparator()) {
      out << QStringLiteral("----");
    } else if (a->menu()) {
      // The submenu is rendered by the same function and joined into one entry, so a menu with
      // three items, one of them a submenu, still gives three strings.
      out << a->text() + QStringLiteral(" {") + menuItems(a->menu()).join(QStringLiteral(", ")) +
                 QStringLiteral("}");
    } else if (a->isCheckable()) {
      out << a->text() + (a->isChecked() ? QStringLiteral(" [x]") : QStringLiteral(" [ ]"));
    } else {
      out << a->text();
    }
  }
  return out;
}

// Answers the next modal box: records its title and text, then closes it.
struct BoxCatcher {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // Kept for comparison with the main window; the catcher does not own it.
  QWidget* parent = nullptr;
  // Call this just before the command that opens the box. The timer has no delay and fires once,
  // inside the box's own event loop; if events are processed earlier, it finds no box, returns,
  // and the box then waits for an answer. The catcher must outlive the shot because the lambda
  // holds this.
  void arm() {
    QTimer::singleShot(0, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      parent = box->parentWidget();
      // Closing the box lets the blocked command return, after which the box may be gone, so its
      // values are copied first.
      box->accept();
    });
  }
};

TEST_F(WindowTest, NamedWidgetsExistWithTheirTexts) {
  auto* w = build();
  EXPECT_EQ(w->objectName(), "mainWin");
  EXPECT_EQ(w->windowTitle(), "Tarnwick");
  EXPECT_EQ(w->minimumSize(), QSize(980, 620));
  EXPECT_TRUE(w->windowIcon().isNull());  // the start-up finisher sets it
  // The window is already on screen when build() returns; the visibility checks further down
  // depend on that.
  EXPECT_TRUE(w->isVisible());

  // className is compared through inherits(), so a subclass of the listed type also passes, while
  // a widget of an unrelated type fails.
  struct {
    const char* name;
    const char* className;
  } widgets[] = {
      {"searchBar", "QWidget"},         {"queryCombo", "QComboBox"},
      {"searchButton", "QPushButton"},  {"modeCombo", "QComboBox"},
      {"dirIcon", "QLabel"},            {"dirCombo", "QComboBox"},
      {"fieldIcon", "QLabel"},          {"fieldCombo", "QComboBox"},
      {"typeIcon", "QLabel"},           {"typeCombo", "QComboBox"},
      {"refreshButton", "QPushButton"}, {"splitter", "QSplitter"},
      {"resultPane", "QWidget"},        {"resultTable", "QTableView"},
      {"previewPane", "QWidget"},       {"previewLabel", "QLabel"},
      {"previewEdit", "QPlainTextEdit"}, {"gridPane", "QWidget"},
      {"sheetRow", "QWidget"},          {"sheetCombo", "QComboBox"},
      {"gridTable", "QTableView"},      {"matchRow", "QWidget"},
      {"prevMatchButton", "QPushButton"}, {"nextMatchButton", "QPushButton"},
      {"matchLabel", "QLabel"},         {"statusRow", "QWidget"},
      {"statusLabel", "QLabel"},        {"progressBar", "QProgressBar"},
      {"sideLabel", "QLabel"},
  };
  for (const auto& e : widgets) {
    auto* found = w->findChild<QWidget*>(QString::fromLatin1(e.name));
    // Stops at a missing name, because the next line uses the pointer.
    ASSERT_NE(found, nullptr) << e.name;
    EXPECT_TRUE(found->inherits(e.className)) << e.name;
  }

  // Texts of buttons and labels.
  EXPECT_EQ(find<QPushButton>("searchButton")->text(), q("开始"));
  EXPECT_EQ(find<QPushButton>("refreshButton")->text(), q("立即刷新"));
  EXPECT_EQ(find<QPushButton>("prevMatchButton")->text(), q("上一个匹配"));
  EXPECT_EQ(find<QPushButton>("nextMatchButton")->text(), q("下一个匹配"));
  EXPECT_EQ(find<QLabel>("previewLabel")->text(), q("（在左侧点选一个文件，这里预览全文）"));
  EXPECT_EQ(find<QLabel>("matchLabel")->text(), "");
  EXPECT_EQ(find<QLabel>("sideLabel")->text(), "");
  QStringList labels;
  for (auto* l : find<QWidget>("searchBar")->findChildren<QLabel*>()) {
    // Captions have no object name. Labels with one, such as dirIcon and typeIcon, hold pictures
    // and are left out of the list.
    if (l->objectName().isEmpty()) labels << l->text();
  }
  EXPECT_EQ(labels, (QStringList{q("搜索模式:"), q("目录"), q("名称"), q("类型"), q("修改日期"), q("大小")}));
  QStringList sheetLabels;
  for (auto* l : find<QWidget>("sheetRow")->findChildren<QLabel*>()) sheetLabels << l->text();
  EXPECT_EQ(sheetLabels, QStringList{q("工作表:")});

  // Drop-downs.
  EXPECT_TRUE(find<QComboBox>("queryCombo")->isEditable());
  EXPECT_FALSE(find<QComboBox>("modeCombo")->isEditable());
  // The order counts as well as the texts, since other code can pick a mode by index: the start-up
  // test sets index 3, which is 高级搜索.
  EXPECT_EQ(comboItems(find<QComboBox>("modeCombo")),
            (QStringList{q("普通搜索"), q("精准搜索"), q("正则搜索"), q("高级搜索"), q("语义搜索")}));
  EXPECT_EQ(comboItems(find<QComboBox>("fieldCombo")), (QStringList{q("全部文件"), q("仅文件名"), q("仅内容")}));

  // Nothing is clipped at the window's first size (the bar's own widgets
  // are checked in search_bar_test).
  for (const char* name : {"resultPane", "resultTable", "previewPane", "previewLabel",
                           "previewEdit", "matchRow", "prevMatchButton", "nextMatchButton",
                           "statusRow", "progressBar"}) {
    const QWidget* wid = find<QWidget>(name);
    // Below its minimum size hint a widget has too little room for its contents, so text or
    // buttons would be cut off.
    EXPECT_GE(wid->width(), wid->minimumSizeHint().width()) << name;
    EXPECT_GE(wid->height(), wid->minimumSizeHint().height()) << name;
  }
  // The status label keeps one width whatever it shows.
  EXPECT_EQ(find<QLabel>("statusLabel")->minimumWidth(), find<QLabel>("statusLabel")->maximumWidth());

  // The preview (the result table has its own test).
  EXPECT_TRUE(find<QTableView>("gridTable")->alternatingRowColors());
  EXPECT_TRUE(find<QPlainTextEdit>("previewEdit")->isReadOnly());
  // Long lines (a chapter of thousands of characters) wrap in the view.
  EXPECT_EQ(find<QPlainTextEdit>("previewEdit")->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  // The grid and the text view share the preview pane, and before a file is chosen the text view
  // is the one showing. isVisible() also needs the window itself to be shown.
  EXPECT_FALSE(find<QWidget>("gridPane")->isVisible());
  EXPECT_TRUE(find<QPlainTextEdit>("previewEdit")->isVisible());
  EXPECT_TRUE(find<QWidget>("matchRow")->isVisible());

  // Order of the splitter's panes and the status row.
  EXPECT_EQ(find<QSplitter>("splitter")->widget(0), find<QWidget>("resultPane"));
  EXPECT_EQ(find<QSplitter>("splitter")->widget(1), find<QWidget>("previewPane"));
  // geometry() is relative to the parent, so it can be compared between siblings but not across
  // levels. QRect::bottom() is top + height - 1: a bar at 0 with height 40 ends at 39, and a
  // splitter starting at 40 passes the strict comparison.
  EXPECT_LT(find<QWidget>("searchBar")->geometry().bottom(), find<QSplitter>("splitter")->geometry().top());
  EXPECT_LT(find<QSplitter>("splitter")->geometry().bottom(), find<QWidget>("statusRow")->geometry().top());
  EXPECT_LT(find<QLabel>("statusLabel")->geometry().right(), find<QProgressBar>("progressBar")->geometry().left());
  EXPECT_LT(find<QProgressBar>("progressBar")->geometry().right(), find<QLabel>("sideLabel")->geometry().left());
}

TEST_F(WindowTest, MenusHoldTheirItemsInOrder) {
  // Switched off so that the item below reads "[ ]"; the default is on, as the next test shows.
  ctx->settings.AutoIndex = false;
  auto* w = build();
  QStringList menus;
  for (QAction* a : w->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{q("文件(&F)"), q("设置(&O)"), q("帮助(&H)")}));
  EXPECT_EQ(menuItems(find<QMenu>("fileMenu")),
            (QStringList{q("打开数据文件夹"), q("导出搜索结果…"), q("----"), q("退出")}));
  // The three sizes are unticked here although one is in force, because build() does not apply the
  // saved limit; app::startupStepA does.
  EXPECT_EQ(menuItems(find<QMenu>("settingsMenu")),
            (QStringList{q("立即刷新索引"), q("自动更新索引（新文件 / 新设备） [ ]"),
                         q("识别扫描件和图片中的文字 [x]"), q("排除文件夹…"),
                         q("文件大小上限 {32 MB [ ], 64 MB（默认） [ ], 128 MB [ ]}"), q("----"),
                         q("重置索引…"), q("恢复默认设置…")}));
  EXPECT_EQ(menuItems(find<QMenu>("helpMenu")), (QStringList{q("使用说明"), q("查看索引日志"), q("----"),
                                                 q("关于 Tarnwick")}));
  EXPECT_EQ(find<QAction>("autoIndexAction")->objectName(), "autoIndexAction");

  QStringList context;
  for (QAction* a : find<QTableView>("resultTable")->actions()) context << a->text();
  EXPECT_EQ(context, (QStringList{q("打开文件"), q("打开所在文件夹")}));
  // With this policy Qt builds the right-click menu from the widget's own actions, so the list
  // checked above is that menu.
  EXPECT_EQ(find<QTableView>("resultTable")->contextMenuPolicy(), Qt::ActionsContextMenu);
}

TEST_F(WindowTest, AutoIndexItemStartsTickedFromTheSettings) {
  build();
  EXPECT_TRUE(find<QAction>("autoIndexAction")->isChecked());
}

TEST_F(WindowTest, FirstStatusTextEmptyIndex) {
  build();
  EXPECT_EQ(find<QLabel>("statusLabel")->text(), q("尚未建立索引 · 点上方「立即刷新」，建好后就能搜"));
  call("refreshCountLbl");
  EXPECT_EQ(find<QLabel>("sideLabel")->text(), "");  // nothing to count: left as it was
}

TEST_F(WindowTest, FirstStatusTextFullIndex) {
  addFiles(3);
  // These folders need not exist: the status text uses just their number, 2.
  ctx->settings.CustomDirs = {"/a", "/b"};
  build();
  EXPECT_EQ(find<QLabel>("statusLabel")->text(),
            q("已索引 3 个文件 · 自定义目录 2 个 · 文件有增减时点「立即刷新」更新"));
  call("refreshCountLbl");
  EXPECT_EQ(find<QLabel>("sideLabel")->text(), q("已索引 3 个文件"));
  call("refreshStatusIdle");
  // The idle text shares its beginning with the first text but ends with the current search scope
  // instead of the advice to refresh.
  EXPECT_EQ(find<QLabel>("statusLabel")->text(), q("已索引 3 个文件 · 自定义目录 2 个 · 当前范围：全盘"));
}

TEST_F(WindowTest, FirstStatusTextFailedCount) {
  addFiles(2);
  build();
  call("refreshCountLbl");
  // The side label is filled while the store still works, so that the last check can tell "left
  // alone" from "was empty".
  ASSERT_EQ(find<QLabel>("sideLabel")->text(), q("已索引 2 个文件"));
  // Closing the store makes the next Count() fail, which is how the test gets a count error
  // without damaging a file.
  ASSERT_TRUE(store()->Close());
  EXPECT_EQ(app::idleStatusText(store()->Count(), 0), q("就绪"));
  call("refreshStatusIdle");
  EXPECT_EQ(find<QLabel>("statusLabel")->text(), q("就绪"));
  EXPECT_EQ(find<QLabel>("sideLabel")->text(), q("已索引 2 个文件"));  // unchanged on a failed count
}

TEST_F(WindowTest, AutoIndexSwitchFlipsSavesAndReports) {
  build();
  find<QAction>("autoIndexAction")->trigger();
  EXPECT_FALSE(ctx->settings.AutoIndex);
  EXPECT_FALSE(find<QAction>("autoIndexAction")->isChecked());
  EXPECT_EQ(find<QLabel>("statusLabel")->text(), q("自动更新已关闭 · 需要时点「立即刷新」手动更新"));
  // Reads the settings file again, which shows that the switch was saved at once and not left
  // until exit.
  EXPECT_FALSE(app::loadSettings(ctx->settingsPath).AutoIndex);

  find<QAction>("autoIndexAction")->trigger();
  EXPECT_TRUE(ctx->settings.AutoIndex);
  EXPECT_TRUE(find<QAction>("autoIndexAction")->isChecked());
  EXPECT_EQ(find<QLabel>("statusLabel")->text(), q("自动更新已开启，正在刷新…"));
  auto saved = platform::readWholeFile(ctx->settingsPath);
  ASSERT_TRUE(saved);
  // Looks at the raw text this time, so the key name and its spelling in the file are fixed too; a
  // load through the same code would not notice a renamed key.
  EXPECT_NE(saved->find("\"auto_index\": true"), std::string::npos);
}

TEST_F(WindowTest, OpenersUseTheDataFolder) {
  auto* w = build();
  commands()->openDataDir();
  // The fixture's openUrl records the address instead of starting a program. ASSERT guards the
  // index on the next line.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(dir.path())));

  // No log yet: a hint box, nothing opened.
  BoxCatcher box;
  box.arm();
  commands()->openIndexLog();
  EXPECT_EQ(box.title, q("提示"));
  EXPECT_EQ(box.text, q("还没有索引日志，索引运行过后会自动生成。"));
  EXPECT_EQ(box.icon, QMessageBox::Information);
  // The box has the main window as its parent, which keeps it in front of that window while it is
  // open.
  EXPECT_EQ(box.parent, w);
  EXPECT_EQ(opened.size(), 1u);

  // The first written line brings the log into being, and the same command now opens it instead of
  // showing the hint.
  ctx->indexLog.writeLine("开始索引");
  commands()->openIndexLog();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], QUrl::fromLocalFile(QString::fromStdString(dir.file("lumbrake-index.log"))));
}

TEST_F(WindowTest, HelpAndAboutBoxes) {
  auto* w = build();
  BoxCatcher help;
  help.arm();
  commands()->showHelp();
  EXPECT_EQ(help.title, q("使用说明"));
  EXPECT_EQ(help.icon, QMessageBox::Information);
  EXPECT_EQ(help.parent, w);
  // The box must show helpText() unchanged; the next check fixes the wording itself.
  EXPECT_EQ(help.text, app::helpText());
  // The full text is compared, line breaks included, so a change to the wording in helpText() has
  // to be made here too.
  EXPECT_EQ(app::helpText(),
            q("· 输入关键词（编号、SKU、文件名的一部分都行），点「开始」或按回车搜索。\n"
              "· 搜索模式：普通 = 多个词都要命中；精准 = 整段当一个词；正则 = 正则表达式；高级 = FTS 原生语法；语义 = 按意思找近似内容（换个说法也能找到，全程本地计算、不联网）。普通模式结果太少时会自动用语义补上，补的结果名字后面带（语义）标记。\n"
              "· 结果双击打开文件，右键可定位到所在文件夹；右侧预览用「上一个 / 下一个」在命中处跳转，表格文件会显示成真正的表格。\n"
              "· 索引在后台自动更新：新文件、U 盘等新设备都会自动入库；不想被索引的文件夹在「设置 → 排除文件夹」里添加。\n"
              "· 索引数据（index.db）只保存在程序所在文件夹，不联网、不上传。"));

  // A second catcher, so that values left from the help box cannot satisfy the checks on this one.
  BoxCatcher about;
  about.arm();
  commands()->showAbout();
  EXPECT_EQ(about.title, q("关于 Tarnwick"));
  EXPECT_EQ(about.icon, QMessageBox::Information);
  // The version number is part of the compared text, so raising it in the program needs the same
  // change here.
  EXPECT_EQ(about.text,
            q("Tarnwick v2.68 — 全文文件搜索\n"
              "\n"
              "本软件原名 Lumbrake，自 v2.66 起更名为 Tarnwick，设置与索引文件完全兼容，覆盖到原文件夹即可继续使用。\n"
              "\n"
              "结果列表列宽记忆：名称、修改日期、目录、类型各列拖动调整后会自动保存，下次打开保持不变；窗口大小和位置同样会自动记忆。\n"
              "\n"
              "窗口大小自动记忆：调整窗口后自动保存，下次打开恢复到上次的大小和位置，怎么退出都不会丢。\n"
              "\n"
              "新增语义搜索：按意思找文件，换个说法也能找到，全程本地计算。\n"
              "v2.59 起老式 .xls 按真实表格解析（单元格、数字、日期原样提取，不再是文字碎片）；PDF 按版面分行分栏提取，长编号不会被拆断。升级后请用「设置 → 重置索引」重建一次索引。\n"
              "索引自动更新（新文件、新设备会自动加入）；也可点上方「立即刷新」立即更新；某个文件损坏会自动跳过，并记入 exe 同目录的 lumbrake-index.log；程序异常退出时 lumbrake-crash.log 会留下记录。\n"
              "支持 xlsx/xls/docx/pdf/pptx/epub/txt/csv 及 WPS 格式（et/wps/dps)，\n"
              "老式 doc/ppt 等二进制格式尽力提取。索引只存本地，不联网。"));
}

TEST_F(WindowTest, WindowFontIsAChineseFontAtNinePoints) {
  auto* w = build();
  const QFont f = w->font();
  EXPECT_EQ(f.pointSize(), 9);
  // QFont holds what was asked for, while QFontInfo reports the font Qt really found. The check
  // therefore needs one of the three families to be installed on the machine.
  QFontInfo info(find<QLabel>("statusLabel")->font());
  const QStringList cjk = {"Microsoft YaHei", "Noto Sans CJK SC", "WenQuanYi Micro Hei"};
  EXPECT_TRUE(cjk.contains(info.family())) << info.family().toStdString();
  EXPECT_EQ(info.pointSize(), 9);
  // The first family requested must be the one in use; a substitute chosen by Qt would give a
  // different name.
  EXPECT_EQ(app::windowFont().families().value(0), info.family());
}

TEST_F(WindowTest, LabelsShowTextAsIsAndTypeComboKeepsItsListClosed) {
  auto* w = build();
  // Qt labels detect markup by default and would draw this as bold and italic. File names and
  // messages can contain such characters, so they must appear as typed.
  setStatus(q("<b>合同</b> & <i>x</i>"));
  EXPECT_EQ(find<QLabel>("statusLabel")->textFormat(), Qt::PlainText);
  for (auto* l : w->findChildren<QLabel*>()) EXPECT_EQ(l->textFormat(), Qt::PlainText);

  // A click or F4 on typeCombo goes to the type dialog, not the drop-down list.
  QApplication::processEvents();
  {
    // Answers with cancel and no clicks, so the type choice stays as it was. The braces stop its
    // timer before the next combo is tried.
    apptest::TypeDialogAnswerer dialogs({}, false);
    QTest::mouseClick(find<QComboBox>("typeCombo"), Qt::LeftButton);
    ASSERT_TRUE(apptest::waitFor([&] { return dialogs.shown == 1; }));
    EXPECT_FALSE(find<QComboBox>("typeCombo")->view()->isVisible());
    // The combo stays disabled for a moment after the dialog closes, to swallow a late click. F4
    // sent in that time would be lost and the count would stay at 1.
    ASSERT_TRUE(apptest::waitFor([&] { return find<QComboBox>("typeCombo")->isEnabled(); }));
    QTest::keyClick(find<QComboBox>("typeCombo"), Qt::Key_F4);
    ASSERT_TRUE(apptest::waitFor([&] { return dialogs.shown == 2; }));
  }
  EXPECT_FALSE(find<QComboBox>("typeCombo")->view()->isVisible());
  // The contrast case: an ordinary combo does open its list on a click, which shows that the click
  // really arrives and that the closed list above means something.
  QTest::mouseClick(find<QComboBox>("modeCombo"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(find<QComboBox>("modeCombo")->view()->isVisible());
  // An open popup takes the mouse and keyboard input, so it is closed before the test ends.
  find<QComboBox>("modeCombo")->hidePopup();
}

TEST_F(WindowTest, StartedInBackgroundStaysHidden) {
  // Set before build(), because build() is what would show the window.
  ctx->startedInBackground = true;
  auto* w = build();
  QApplication::processEvents();
  EXPECT_FALSE(w->isVisible());
}

TEST_F(WindowTest, StartupStepsFinishTheWindow) {
  addFiles(1);
  auto* w = build();
  // Both combos are moved off index 0 first; otherwise the checks for 0 after step B would pass
  // with no reset at all.
  find<QComboBox>("modeCombo")->setCurrentIndex(3);
  find<QComboBox>("fieldCombo")->setCurrentIndex(2);
  app::startupStepA(*w);
  // Checked between the steps, which places the restoring of column widths in step A and not in
  // step B.
  EXPECT_TRUE(find<app::LayoutMemory>("layoutMemory")->columnsApplied());
  app::startupStepB(*w);
  EXPECT_FALSE(w->windowIcon().isNull());
  EXPECT_EQ(find<QComboBox>("modeCombo")->currentIndex(), 0);
  EXPECT_EQ(find<QComboBox>("fieldCombo")->currentIndex(), 0);
  // No refresh was asked for here, so the count of the one added file must come from the start-up
  // steps themselves.
  EXPECT_EQ(find<QLabel>("sideLabel")->text(), q("已索引 1 个文件"));
}

}  // namespace
