// Preferences, the tray and autostart, and what closing the window does.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QListWidget>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QPushButton>
#include <QSignalSpy>
#include <cstdlib>
#include <filesystem>

#include "app/prefs/preference_commands.h"
#include "app/prefs/preferences.h"
#include "app/shell/autostart.h"
#include "app/tray/exclude_dialog.h"
#include "app/tray/tray_icon.h"
#include "app/tray/window_life.h"
#include "app/window/app_icon.h"
#include "app_test_util.h"
#include "platform/files.h"
#include "window_fixture.h"

namespace {

using apptest::q;
using app::Settings;

// Drives the preference commands, the tray and the window's close behaviour through a real main
// window whose tray host, folder picker and settings file belong to the test. A test fills
// ctx->settings, calls build(), runs app::startupStepA where the tray or the saved ticks matter,
// and then triggers the actions a user would. Results are read from the live Settings, the run
// settings, the status label and the file at ctx->settingsPath, which have to agree. Controllers
// are found by object name inside the window, so they can be fetched after build() and pointers to
// them end with that window.
class TrayTest : public WindowTest {
 protected:
  // The base goes first because it creates ctx. The lambda reads trayHost at the time of the call,
  // so a test can still change the flag after SetUp.
  void SetUp() override {
    WindowTest::SetUp();
    ctx->trayAvailable = [this] { return trayHost; };
    // A private autostart folder for each test, never the real one.
    ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
  }
  app::PreferenceCommands* prefCommands() { return find<app::PreferenceCommands>("preferenceCommands"); }
  app::WindowLife* life() { return find<app::WindowLife>("windowLife"); }
  // Returns the first action below the window whose text matches exactly, including a trailing
  // "…". A miss is recorded without stopping the test and gives null, so callers that go on to use
  // the result depend on the text being right.
  QAction* action(const QString& text) {
    for (auto* a : window->findChildren<QAction*>()) {
      if (a->text() == text) return a;
    }
    ADD_FAILURE() << text.toStdString();
    return nullptr;
  }
  QString status() const { return find<QLabel>("statusLabel")->text(); }
  // Runs fn on the exclude dialog once it shows, while cmd runs.
  void withDialog(const std::function<void(app::ExcludeDialog&)>& fn, const std::function<void()>& cmd) {
    // cmd blocks in the dialog's own event loop, and the timer fires from inside it, so it has to
    // start before cmd. Ticks that find no exclude dialog do nothing. The timer is local: a cmd
    // that returned before the dialog showed would end it with fn not run.
    QTimer t;
    t.setInterval(5);
    QObject::connect(&t, &QTimer::timeout, [&] {
      if (auto* d = qobject_cast<app::ExcludeDialog*>(QApplication::activeModalWidget())) {
        // Stopped before fn runs, since events handled inside fn could otherwise tick again and
        // enter it twice. fn has to close the dialog, or cmd does not return.
        t.stop();
        fn(*d);
      }
    });
    t.start();
    cmd();
  }
  // The answer ctx->trayAvailable gives; set it to false before build() to test a desktop without
  // a tray.
  bool trayHost = true;
};

// The tray and the title bar draw the program's icon at the sizes they ask
// for, not an empty square.
TEST(AppIcon, EverySizeATrayAsksForIsDrawn) {
  const QIcon icon = app::appIconCached();
  ASSERT_FALSE(icon.isNull());
  for (int size : {16, 22, 24, 32, 48}) {
    // actualSize may be smaller than the size asked for, which would show that the icon lacks that
    // size.
    EXPECT_EQ(icon.actualSize(QSize(size, size)), QSize(size, size)) << size;
    const QImage image = icon.pixmap(size).toImage();
    // A fully transparent picture would pass the size check, so the middle pixel, (8, 8) at size
    // 16, must have some opacity.
    EXPECT_GT(qAlpha(image.pixel(size / 2, size / 2)), 0) << size;
  }
}

TEST_F(TrayTest, ExcludeDialogButtons) {
  chooseFolder = [](const QString&) { return QStringLiteral("/Data/Old"); };
  // Built directly, without a main window. The callback looks up chooseFolder at the moment of the
  // click, so assigning a new lambda changes the answer for the next click.
  app::ExcludeDialog d({"/data/old", "/srv/b"}, {}, [this](QWidget*, const QString& t) { return chooseFolder(t); });
  auto* list = d.findChild<QListWidget*>("excludeList");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(d.windowTitle(), q("排除文件夹（这里面的文件不会被索引）"));
  EXPECT_GE(d.minimumWidth(), 560);
  EXPECT_EQ(list->minimumSize(), QSize(500, 140));

  d.findChild<QPushButton*>("deleteExcludeButton")->click();  // nothing selected
  EXPECT_EQ(d.dirs().size(), 2u);
  d.findChild<QPushButton*>("addExcludeButton")->click();  // listed in other letter case
  EXPECT_EQ(d.dirs().size(), 2u);
  chooseFolder = [](const QString&) { return QString(); };  // cancelled
  d.findChild<QPushButton*>("addExcludeButton")->click();
  EXPECT_EQ(d.dirs().size(), 2u);
  chooseFolder = [](const QString& title) {
    EXPECT_EQ(title, q("选择要排除的文件夹"));
    return QStringLiteral("/new");
  };
  d.findChild<QPushButton*>("addExcludeButton")->click();
  EXPECT_EQ(d.dirs(), (std::vector<std::string>{"/data/old", "/srv/b", "/new"}));
  EXPECT_EQ(list->count(), 3);
  list->setCurrentRow(0);
  d.findChild<QPushButton*>("deleteExcludeButton")->click();
  EXPECT_EQ(d.dirs(), (std::vector<std::string>{"/srv/b", "/new"}));
  EXPECT_EQ(list->item(0)->text(), q("/srv/b"));

  // Patterns follow the folders; blanks, empties and repeats in other case are left out.
  auto* edit = d.findChild<QLineEdit*>("patternEdit");
  // Four entries leave two patterns: the first is trimmed to *.TMP, the empty one is dropped,
  // *.tmp counts as a repeat of the first, and 备份* is new. The spelling typed first is the one
  // kept.
  for (const char* typed : {"  *.TMP ", "", "*.tmp", "备份*"}) {
    edit->setText(q(typed));
    d.findChild<QPushButton*>("addPatternButton")->click();
  }
  EXPECT_EQ(d.patterns(), (std::vector<std::string>{"*.TMP", "备份*"}));
  // Enter in the box adds what it holds and leaves the dialog open.
  d.show();
  edit->setText(QStringLiteral("~*"));
  // Return in a QDialog normally presses the default button, which could close the dialog; here
  // the key has to stay with the edit box.
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.patterns().back(), "~*");
  // The list now holds /srv/b, /new, *.TMP, 备份* and ~* in rows 0 to 4. With two folders in front,
  // row 4 is pattern 4 - 2 = 2, the last one.
  list->setCurrentRow(4);
  d.findChild<QPushButton*>("deleteExcludeButton")->click();
  EXPECT_EQ(list->count(), 4);
  // The row carries a prefix for the reader, while patterns() returns the bare pattern.
  EXPECT_EQ(list->item(3)->text(), q("名称模式：备份*"));
  // Row 2 is the first row after the folders, so deleting it must take pattern 0 and leave both
  // folders; an index not reduced by the folder count would hit the wrong entry.
  list->setCurrentRow(2);
  d.findChild<QPushButton*>("deleteExcludeButton")->click();
  EXPECT_EQ(d.patterns(), std::vector<std::string>{"备份*"});
  EXPECT_EQ(d.dirs(), (std::vector<std::string>{"/srv/b", "/new"}));
}

TEST_F(TrayTest, ExcludeOkHandsTheStoreANewListAndCancelChangesNothing) {
  ctx->settings.ExcludedDirs = {"/a"};
  build();
  ctx->runSettings->SetExclude({.folders = {"/a"}});
  // Kept across both dialogs: after cancel the run settings must still give this list, and after
  // OK they must give a different one while this one still reads /a.
  const store::ExcludeList before = ctx->runSettings->Exclude();
  // The spy is not cleared between the dialogs, so the count of 1 after OK also covers the
  // cancelled round.
  QSignalSpy writes(find<app::Preferences>("preferences"), &app::Preferences::changed);

  chooseFolder = [](const QString&) { return QStringLiteral("/b"); };
  withDialog([](app::ExcludeDialog& d) {
    // /b is in the dialog's own list at this point; cancelling has to drop it before it reaches
    // the settings or the run settings.
    d.addFolder();
    d.findChild<QPushButton*>("excludeCancelButton")->click();
  }, [&] { prefCommands()->showExcludeDialog(); });
  EXPECT_EQ(writes.count(), 0);
  EXPECT_EQ(ctx->runSettings->Exclude(), before);
  EXPECT_EQ(ctx->settings.ExcludedDirs, std::vector<std::string>{"/a"});

  // The same dialog again, this time through the menu item, which ties the action to the command.
  withDialog([](app::ExcludeDialog& d) {
    d.addFolder();
    d.findChild<QPushButton*>("excludeOkButton")->click();
  }, [&] { action(q("排除文件夹…"))->trigger(); });
  EXPECT_EQ(writes.count(), 1);
  EXPECT_EQ(ctx->settings.ExcludedDirs, (std::vector<std::string>{"/a", "/b"}));
  // A new list: a run still holding the old one sees it unchanged.
  EXPECT_NE(ctx->runSettings->Exclude(), before);
  EXPECT_EQ(before->folders, std::vector<std::string>{"/a"});
  EXPECT_EQ(ctx->runSettings->Exclude()->folders, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(status(), q("排除名单已更新，下次索引生效（点「立即刷新」立即生效）"));
  // Loaded afresh from disk, so this fails if the change stayed in memory.
  EXPECT_EQ(app::loadSettings(ctx->settingsPath).ExcludedDirs, (std::vector<std::string>{"/a", "/b"}));

  // Patterns reach the store with the folders, and are saved beside them.
  withDialog([](app::ExcludeDialog& d) {
    d.findChild<QLineEdit*>("patternEdit")->setText(QStringLiteral("~*"));
    d.addPattern();
    d.findChild<QPushButton*>("excludeOkButton")->click();
  }, [&] { prefCommands()->showExcludeDialog(); });
  EXPECT_EQ(ctx->runSettings->Exclude()->patterns, std::vector<std::string>{"~*"});
  // This dialog added just a pattern; both folders survive because it opened with the current list
  // and handed the whole of it back.
  EXPECT_EQ(ctx->runSettings->Exclude()->folders, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(app::loadSettings(ctx->settingsPath).ExcludedPatterns, std::vector<std::string>{"~*"});
}

TEST_F(TrayTest, SizeLimitTicksOneItem) {
  build();
  QAction* s32 = action(q("32 MB"));
  QAction* s64 = action(q("64 MB（默认）"));
  QAction* s128 = action(q("128 MB"));
  auto ticks = [&] { return std::vector<bool>{s32->isChecked(), s64->isChecked(), s128->isChecked()}; };
  // Zero and negative values mean the default: -3 ticks the 64 MB item and gives 64 << 20 =
  // 67108864 bytes. 50 matches no item, so nothing is ticked, yet the limit is still 50 << 20 =
  // 52428800 bytes. The ticks are in the order 32, 64, 128.
  struct {
    int mb;
    std::vector<bool> ticked;
    int64_t bytes;
  } cases[] = {
      {0, {false, true, false}, 64LL << 20},
      {-3, {false, true, false}, 64LL << 20},
      {32, {true, false, false}, 32LL << 20},
      {128, {false, false, true}, 128LL << 20},
      {50, {false, false, false}, 50LL << 20},  // hand-edited: none
  };
  for (const auto& c : cases) {
    prefCommands()->setMaxFileMB(c.mb);
    EXPECT_EQ(ticks(), c.ticked) << c.mb;
    EXPECT_EQ(ctx->runSettings->MaxFileSize(), c.bytes) << c.mb;
    EXPECT_EQ(status(), q("文件大小上限已设为 %1 MB，下次索引生效").arg(c.mb));
  }
  // From the menu: one exclusive group, whatever was ticked before.
  s32->trigger();
  s128->trigger();
  // The last case left nothing ticked, so 32 MB was ticked from an empty group and 128 MB then had
  // to clear it.
  EXPECT_EQ(ticks(), (std::vector<bool>{false, false, true}));
  s64->trigger();
  EXPECT_EQ(ticks(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(ctx->settings.MaxFileMB, 64);
}

TEST_F(TrayTest, SettingsWithZeroTickTheDefaultAtStart) {
  ctx->settings.MaxFileMB = 0;
  build();
  // build() alone leaves the three size items unticked; this step applies the saved value, and 0
  // has to appear as the 64 MB default.
  app::startupStepA(*window);
  EXPECT_TRUE(action(q("64 MB（默认）"))->isChecked());
  EXPECT_FALSE(action(q("32 MB"))->isChecked());
}

TEST_F(TrayTest, ResetDefaultsKeepsFoldersHistoryTypesAndHint) {
  // A reference into ctx, so the checks below see the reset only if it changes the settings in
  // place.
  Settings& s = ctx->settings;
  s.CustomDirs = {"/c"};
  s.Roots = {"/c"};
  s.History = {"x"};
  s.TypeNames = {"文档"};
  s.TrayHintShown = true;
  s.AutoIndex = false;
  s.MaxFileMB = 128;
  s.ExcludedDirs = {"/e"};
  s.WinX = 5, s.WinY = 6, s.WinW = 1000, s.WinH = 700, s.WinMax = true;
  s.ColWidths = {1, 2, 3, 4};
  s.SortColumn = 2, s.SortOrder = 1;
  build();
  // The run settings are given the same non-default values, so that the reset can be seen to reach
  // them as well as s.
  ctx->runSettings->SetExclude({.folders = {"/e"}});
  ctx->runSettings->SetMaxFileSize(128LL << 20);
  {
    // The braces end this answerer before the next one starts; two alive together would compete
    // for the same box.
    apptest::BoxAnswerer no(QMessageBox::No);
    prefCommands()->resetDefaults();
  }
  EXPECT_EQ(s.MaxFileMB, 128);
  {
    apptest::BoxAnswerer yes(QMessageBox::Yes);
    action(q("恢复默认设置…"))->trigger();
    ASSERT_EQ(yes.titles, QStringList{q("恢复默认设置")});
  }
  EXPECT_TRUE(s.AutoIndex);
  EXPECT_EQ(s.MaxFileMB, 64);
  EXPECT_TRUE(s.ExcludedDirs.empty());
  // Layout values return to their unset state although the window is open with a real size; the
  // status text says the size takes effect at the next opening.
  EXPECT_EQ(s.WinW, 0);
  EXPECT_FALSE(s.WinMax);
  EXPECT_TRUE(s.ColWidths.empty());
  EXPECT_EQ(s.SortColumn, -1);
  EXPECT_EQ(s.SortOrder, 0);
  EXPECT_EQ(s.CustomDirs, std::vector<std::string>{"/c"});
  EXPECT_EQ(s.Roots, std::vector<std::string>{"/c"});
  EXPECT_EQ(s.History, std::vector<std::string>{"x"});
  EXPECT_EQ(s.TypeNames, std::vector<std::string>{"文档"});
  EXPECT_TRUE(s.TrayHintShown);
  EXPECT_TRUE(ctx->runSettings->Exclude()->folders.empty());
  EXPECT_EQ(ctx->runSettings->MaxFileSize(), 64LL << 20);
  EXPECT_TRUE(find<QAction>("autoIndexAction")->isChecked());
  EXPECT_TRUE(action(q("64 MB（默认）"))->isChecked());
  EXPECT_EQ(status(), q("已恢复默认设置（窗口大小下次打开时生效）"));
  // Compares the whole struct, so fields without a check of their own must also be the same on
  // disk as in memory.
  EXPECT_EQ(app::loadSettings(ctx->settingsPath), s);
}

TEST_F(TrayTest, AutostartToggleFollowsWhatIsReadBack) {
  const std::string autostart = dir.file("config/autostart");
  // The space in the folder name makes the test depend on the path being quoted in the Exec line.
  const std::string exe = dir.file("bin dir/fsearch");
  // An older version's entry for a program in the same folder counts as on.
  dir.write("config/autostart/lumbrake.desktop",
            "[Desktop Entry]\nExec=\"" + dir.file("bin dir/lumbrake") + "\" /background\n");
  // The entry names another program, bin dir/lumbrake, but its folder is that of exe, and this is
  // what makes it count.
  ASSERT_TRUE(app::autoStartEnabled(exe));
  build();
  // The life object exists once build() has run, and the path must be in place before the start-up
  // step, after which the autostart state is checked.
  life()->exePath = [exe] { return exe; };
  app::startupStepA(*window);
  EXPECT_TRUE(life()->autoStartOn());
  app::TrayIcon* tray = life()->tray();
  ASSERT_NE(tray, nullptr);
  EXPECT_TRUE(tray->autoStartChecked());
  EXPECT_EQ(tray->icon()->toolTip(), q("Tarnwick — 全文文件搜索"));
  QStringList items;
  for (auto* a : tray->menu()->actions()) items << (a->isSeparator() ? QStringLiteral("----") : a->text());
  EXPECT_EQ(items, (QStringList{q("打开 Tarnwick"), q("开机自动启动"), q("----"), q("退出软件")}));

  // On (by the legacy entry): the toggle removes it and adds nothing.
  tray->autoStartAction()->trigger();
  EXPECT_FALSE(std::filesystem::exists(autostart + "/lumbrake.desktop"));
  EXPECT_FALSE(std::filesystem::exists(autostart + "/tarnwick.desktop"));
  EXPECT_FALSE(tray->autoStartChecked());
  EXPECT_EQ(status(), q("已取消开机自动启动"));

  tray->autoStartAction()->trigger();
  auto text = platform::readWholeFile(autostart + "/tarnwick.desktop");
  ASSERT_TRUE(text);
  // The line breaks on both sides make this match the complete Exec line, quotes and argument
  // included.
  EXPECT_NE(text->find("\nExec=\"" + exe + "\" /background\n"), std::string::npos) << *text;
  EXPECT_TRUE(tray->autoStartChecked());
  EXPECT_TRUE(status().startsWith(q("已设置开机自动启动")));

  // A write that fails reads back as off: the tick follows the file.
  std::filesystem::remove(autostart + "/tarnwick.desktop");
  life()->exePath = [] { return std::string(); };
  // The entry was deleted behind the object's back, so the state is read again; the next trigger
  // has to start from off to be an attempt at switching on.
  life()->readAutoStart();
  ASSERT_FALSE(life()->autoStartOn());
  tray->autoStartAction()->trigger();
  EXPECT_FALSE(tray->autoStartChecked());
  EXPECT_EQ(status(), q("已取消开机自动启动"));
}

TEST_F(TrayTest, CloseHidesAndHintsOnceOverTwoStarts) {
  for (int start = 0; start < 2; ++start) {
    if (start == 1) {
      // The old window goes before the settings are replaced, as it would when the program ends,
      // and the pointer is cleared until build() sets a new one.
      delete window;
      window = nullptr;
      ctx->settings = app::loadSettings(ctx->settingsPath);  // the next start
    }
    build();
    app::startupStepA(*window);
    window->show();
    for (int close = 0; close < 2; ++close) {
      // close() returns false when the window refuses the close event. The window hides instead,
      // and quitting stays false because the program goes on running.
      EXPECT_FALSE(window->close()) << "the close is cancelled";
      EXPECT_FALSE(window->isVisible());
      EXPECT_FALSE(ctx->quitting.load());
      window->show();
    }
    auto* tray = life()->tray();
    ASSERT_NE(tray, nullptr);
    // The count belongs to this tray object. Two closes in the first start give one hint; the
    // second start gives none, because TrayHintShown came back from the file.
    EXPECT_EQ(tray->hintsShown(), start == 0 ? 1 : 0) << start;
    if (start == 0) {
      EXPECT_EQ(tray->lastHintTitle(), q("Tarnwick 没有退出"));
    }
    EXPECT_TRUE(ctx->settings.TrayHintShown);
  }
  // The tray's 打开 Tarnwick brings it back.
  window->hide();
  life()->tray()->menu()->actions().first()->trigger();
  EXPECT_TRUE(window->isVisible());
}

TEST_F(TrayTest, WithoutATrayCloseMinimisesInstead) {
  trayHost = false;
  build();
  app::startupStepA(*window);
  window->show();
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isMinimized() || window->windowState().testFlag(Qt::WindowMinimized));
  EXPECT_TRUE(ctx->settings.TrayHintShown);
  // Showing the window is not enough here: the minimised state has to be cleared too.
  life()->showMainWindow();
  EXPECT_FALSE(window->windowState().testFlag(Qt::WindowMinimized));
  EXPECT_TRUE(window->isVisible());
}

TEST_F(TrayTest, ExitCommandsEndAfterSavingTheLayout) {
  // The first text is in the window's menu, the second in the tray's. Each round resets the file,
  // the settings and quitting, so the second cannot pass on what the first one saved.
  for (const char* item : {"退出", "退出软件"}) {
    std::filesystem::remove(ctx->settingsPath);
    ctx->quitting = false;
    ctx->settings = {};
    delete window;
    window = nullptr;
    build();
    app::startupStepA(*window);
    window->show();
    // 1010 by 700 is above the window's minimum of 980 by 620 and differs from the 1240 by 800 it
    // was built with, so the saved numbers can only come from this resize.
    window->setGeometry(120, 90, 1010, 700);
    QApplication::processEvents();
    QAction* a = std::string(item) == "退出" ? action(q(item)) : life()->tray()->menu()->actions().last();
    ASSERT_EQ(a->text(), q(item));
    a->trigger();
    EXPECT_TRUE(ctx->quitting.load()) << item;
    EXPECT_FALSE(window->isVisible()) << item;
    EXPECT_EQ(life()->tray(), nullptr) << item;
    const Settings saved = app::loadSettings(ctx->settingsPath);
    EXPECT_EQ(saved.WinW, 1010) << item;
    EXPECT_EQ(saved.WinH, 700) << item;
    // Leaving through an exit command is not a close to the tray, so the one-time hint must still
    // be available.
    EXPECT_FALSE(saved.TrayHintShown) << item;
  }
}

TEST_F(TrayTest, CustomFolderInsideAnExcludedOneIsExplained) {
  ctx->settings.ExcludedDirs = {dir.file("skip")};
  dir.write("skip/inner/a.txt", "x");
  build();
  // The answer is Yes, so an ordinary offer to index would be accepted and start a run. One box
  // and an idle controller show that the folder was refused with an explanation.
  apptest::BoxAnswerer ok(QMessageBox::Yes);
  // The excluded folder is skip; inner lies below it and has to be covered as well.
  runs()->askToIndexNewFolder(QString::fromStdString(dir.file("skip/inner")));
  ASSERT_EQ(ok.texts.size(), 1);
  EXPECT_TRUE(ok.texts[0].contains(q("在排除名单里"))) << ok.texts[0].toStdString();
  EXPECT_FALSE(runs()->busy());
}

}  // namespace
