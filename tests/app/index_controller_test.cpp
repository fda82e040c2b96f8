// The index controller in the window: roots, busy state, end reports, postponement,
// the reset, and the adding of a custom folder. Roots are private folders.
#include <QAbstractItemView>
#include <QComboBox>
#include <QPushButton>
#include <QLabel>
#include <QProgressBar>
#include <QStringListModel>
#include <QTableView>
#include <condition_variable>
#include <filesystem>
#include <fstream>

#include "app/filters/scope_filter.h"
#include "app/shell/roots.h"
#include "app/shell/settings.h"
#include "app/window/result_model.h"
#include "app_test_util.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "window_fixture.h"

namespace {

using apptest::q;
using apptest::waitFor;

class RunsTest : public WindowTest {
 protected:
  // A small tree of text files under the test folder.
  std::string tree(const std::string& name, int files) {
    for (int i = 0; i < files; ++i) {
      dir.write(name + "/sub/f" + std::to_string(i) + ".txt", "正文 " + std::to_string(i));
    }
    return dir.file(name);
  }
  QString status() const { return find<QLabel>("statusLabel")->text(); }
  app::ScopeFilter* scope() const { return find<app::ScopeFilter>("scopeFilter"); }
  bool idle() const { return !runs()->busy(); }
  std::string log() const { return platform::readWholeFile(ctx->indexLog.path()).value_or(""); }
  static int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }
};

TEST_F(RunsTest, FirstRunAtFullSpeedThenAutomaticReports) {
  priority = {tree("docs", 3)};
  build();
  runs()->startIndex(app::RunKind::Manual);
  EXPECT_TRUE(runs()->busy());
  EXPECT_EQ(status(), q("首次使用：正在全速建立索引，期间可以照常搜索…"));
  runs()->startIndex(app::RunKind::Manual);  // busy: ignored without a word
  runs()->startIndex(app::RunKind::AutoFull);
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  EXPECT_TRUE(status().startsWith(q("索引完成：共 3 个文件（新增 3，更新 0，移除 0，读取失败 0），耗时 ")))
      << status().toStdString();
  EXPECT_EQ(occurrences(log(), "开始索引（"), 1) << log();
  EXPECT_NE(log().find("开始索引（手动），目录：" + priority[0]), std::string::npos);
  EXPECT_EQ(occurrences(log(), "索引结束：新增 3，更新 0，移除 0，失败 0，err=<nil>"), 1);
  EXPECT_EQ(find<QProgressBar>("progressBar")->value(), 0);

  // Nothing changed: the short ready text.
  runs()->startIndex(app::RunKind::AutoHot);
  EXPECT_EQ(status(), q("正在自动索引…"));
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  EXPECT_EQ(status(), q("就绪 · 已索引 3 个文件"));

  dir.write("docs/new.txt", "新的");
  std::filesystem::remove(dir.file("docs/sub/f0.txt"));
  runs()->startIndex(app::RunKind::AutoFull);
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  EXPECT_EQ(status(), q("自动更新完成 · 已索引 3 个文件（新增 1，更新 0，移除 1）"));
  EXPECT_EQ(find<QLabel>("sideLabel")->text(), q("已索引 3 个文件"));
}

TEST_F(RunsTest, UnreadableCustomFolderKeepsItsFilesAndSaysSo) {
  const std::string usb = tree("usb", 2);
  ctx->settings.CustomDirs = {usb};
  build();
  runs()->startIndex(app::RunKind::Manual);
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  ASSERT_EQ(*store()->Count(), 2);

  std::filesystem::rename(usb, dir.file("unplugged"));
  runs()->startIndex(app::RunKind::AutoFull);
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  EXPECT_TRUE(status().startsWith(q("1 个目录无法访问，已保留原有索引 · 就绪 · 已索引 2 个文件")))
      << status().toStdString();
  EXPECT_EQ(*store()->Count(), 2);
  EXPECT_NE(log().find("目录不可访问，保留原有索引：" + usb), std::string::npos) << log();
}

TEST_F(RunsTest, RunWaitsWhileAnotherHoldsTheIndex) {
  priority = {tree("docs", 2)};
  auto held = platform::FileLock::TryAcquire(ctx->indexPath + ".lock");
  ASSERT_TRUE(held && *held);
  build();
  runs()->startIndex(app::RunKind::Manual);
  ASSERT_TRUE(waitFor([&] { return status() == q("另一个索引任务正在运行，稍后自动继续"); }))
      << status().toStdString();
  EXPECT_TRUE(runs()->busy());
  held->reset();
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  EXPECT_TRUE(status().startsWith(q("索引完成：共 2 个文件"))) << status().toStdString();
}

TEST_F(RunsTest, RootsByKindOfRunAndScope) {
  priority = {tree("prio", 1)};
  drives = {tree("driveA", 1)};
  ctx->settings.CustomDirs = {tree("custom", 1), dir.file("prio/sub")};
  build();
  EXPECT_EQ(runs()->hotRoots(), (std::vector<std::string>{priority[0], dir.file("custom")}));
  EXPECT_EQ(runs()->collectRoots(),
            (std::vector<std::string>{priority[0], dir.file("custom"), drives[0]}));
  EXPECT_EQ(app::effectiveRoots(scope()->scopePrefix(), runs()->collectRoots()), runs()->collectRoots());
  // The scope list: all, the drive, the two custom folders, the picker.
  ASSERT_EQ(find<QComboBox>("dirCombo")->count(), 5);
  find<QComboBox>("dirCombo")->setCurrentIndex(1);
  EXPECT_EQ(app::effectiveRoots(scope()->scopePrefix(), runs()->collectRoots()), drives);
  // A custom folder hidden inside a priority root is still a scope of its own.
  find<QComboBox>("dirCombo")->setCurrentIndex(3);
  EXPECT_EQ(app::effectiveRoots(scope()->scopePrefix(), runs()->collectRoots()), std::vector<std::string>{dir.file("prio/sub")});
  find<QPushButton>("refreshButton")->click();
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  EXPECT_NE(log().find("开始索引（手动），目录：" + dir.file("prio/sub") + "\n"), std::string::npos)
      << log();
  EXPECT_EQ(*store()->Count(), 1);
}

TEST_F(RunsTest, NoRootsBoxOnlyForManualRuns) {
  build();
  {
    apptest::BoxAnswerer boxes;
    runs()->startIndex(app::RunKind::AutoFull);
    QTest::qWait(50);
    EXPECT_TRUE(boxes.texts.isEmpty());
    runs()->startIndex(app::RunKind::Manual);
    EXPECT_EQ(boxes.titles, QStringList{q("提示")});
    EXPECT_EQ(boxes.texts, QStringList{q("没有可索引的目录。")});
  }
  EXPECT_FALSE(runs()->busy());
  EXPECT_EQ(log(), "");
}

TEST_F(RunsTest, EndReportWaitsForAnOpenListAtMostEightTimes) {
  priority = {tree("docs", 2)};
  build();
  window->show();
  runs()->setPostponeMs(30);
  runs()->startIndex(app::RunKind::Manual);
  const QString started = status();
  find<QComboBox>("modeCombo")->showPopup();
  ASSERT_TRUE(find<QComboBox>("modeCombo")->view()->isVisible());
  // The run ends, but the report waits while the list is open: at most 8 × 30 ms.
  QTest::qWait(120);
  EXPECT_TRUE(runs()->busy());
  EXPECT_EQ(status(), started);
  ASSERT_TRUE(waitFor([&] { return idle(); }, 5000));
  EXPECT_TRUE(find<QComboBox>("modeCombo")->view()->isVisible());  // reported although the list is still open
  EXPECT_EQ(runs()->lastPostpones(), 8);
  EXPECT_TRUE(status().startsWith(q("索引完成：共 2 个文件"))) << status().toStdString();
  EXPECT_EQ(occurrences(log(), "索引结束"), 1);
  find<QComboBox>("modeCombo")->hidePopup();

  runs()->startIndex(app::RunKind::Manual);
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  EXPECT_EQ(runs()->lastPostpones(), 0);
}

// Holds every extraction of the run until released.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  bool entered = false;
  void release() {
    std::lock_guard l(mu);
    open = true;
    cv.notify_all();
  }
  // An extractor that waits at the gate, then reads the file.
  static store::ExtractFn extractor(std::shared_ptr<Gate> gate) {
    return [gate](const std::string& path, int64_t maxBytes) -> common::Result<std::string> {
      std::unique_lock l(gate->mu);
      gate->entered = true;
      gate->cv.wait(l, [&] { return gate->open; });
      return platform::readFileUpTo(path, maxBytes);
    };
  }
};

TEST_F(RunsTest, ResetRefusedWhileARunGoesOn) {
  priority = {tree("docs", 2)};
  auto gate = std::make_shared<Gate>();
  ctx->extractor = Gate::extractor(gate);
  build();
  const store::Store* before = store().get();
  runs()->startIndex(app::RunKind::Manual);
  {
    apptest::BoxAnswerer boxes(QMessageBox::Yes);
    runs()->resetAll();
    EXPECT_EQ(boxes.texts, QStringList{q("正在建立索引，请等索引结束后再重置。")});
  }
  EXPECT_EQ(store().get(), before);  // neither closed nor replaced
  gate->release();
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  EXPECT_TRUE(status().startsWith(q("索引完成：共 2 个文件"))) << status().toStdString();
}

// A file read for more than two seconds is named with its time, so a run
// that waits on it does not look hung.
TEST_F(RunsTest, AFileThatTakesLongIsNamedWithItsTime) {
  priority = {tree("docs", 1)};
  auto gate = std::make_shared<Gate>();
  ctx->extractor = Gate::extractor(gate);
  build();
  runs()->startIndex(app::RunKind::Manual);
  ASSERT_TRUE(waitFor([&] { return status().contains(q("读取已 2 秒：f0.txt")); }))
      << status().toStdString();
  EXPECT_TRUE(status().startsWith(q("正在全速索引"))) << status().toStdString();
  gate->release();
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  EXPECT_TRUE(status().startsWith(q("索引完成：共 1 个文件"))) << status().toStdString();
}

TEST_F(RunsTest, ResetEmptiesIndexAndFoldersButKeepsHistory) {
  priority = {tree("docs", 2)};
  ctx->settings.CustomDirs = {dir.file("docs")};
  ctx->settings.TypeNames = {"PDF 文档"};
  ctx->settings.History = {"合同"};
  ctx->settings.ExcludedDirs = {dir.file("docs/sub")};
  build();
  runs()->startIndex(app::RunKind::Manual);
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  ASSERT_EQ(*store()->Count(), 2);
  ASSERT_EQ(find<QLabel>("sideLabel")->text(), q("已索引 2 个文件"));
  find<QComboBox>("dirCombo")->setCurrentIndex(1);
  searches()->model()->setHits({store::Hit{}});

  {  // Anything but Yes changes nothing.
    apptest::BoxAnswerer boxes(QMessageBox::No);
    runs()->resetAll();
    EXPECT_EQ(boxes.titles, QStringList{q("确认重置")});
  }
  EXPECT_EQ(ctx->settings.CustomDirs.size(), 1u);
  {
    apptest::BoxAnswerer boxes(QMessageBox::Yes);
    runs()->resetAll();
    EXPECT_EQ(boxes.texts,
              QStringList{q("将清空索引和已添加的文件夹（不删除你的任何文件），确定吗？")});
  }
  EXPECT_TRUE(ctx->settings.CustomDirs.empty());
  EXPECT_TRUE(ctx->settings.TypeNames.empty());
  EXPECT_EQ(ctx->settings.History, std::vector<std::string>{"合同"});
  EXPECT_EQ(app::loadSettings(ctx->settingsPath).History, std::vector<std::string>{"合同"});
  EXPECT_EQ(find<QComboBox>("dirCombo")->currentIndex(), 0);
  EXPECT_EQ(find<QComboBox>("dirCombo")->count(), 2);  // 全部目录, 自定义
  EXPECT_EQ(searches()->model()->rowCount(), 0);
  ASSERT_TRUE(store());
  EXPECT_EQ(*store()->Count(), 0);
  EXPECT_EQ(status(), q("已索引 0 个文件 · 自定义目录 0 个 · 当前范围：全盘"));
  EXPECT_EQ(find<QLabel>("sideLabel")->text(), QString());  // the count follows the index

  // The exclude list still applies to the next run.
  runs()->startIndex(app::RunKind::Manual);
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  EXPECT_EQ(*store()->Count(), 0);
}

// Damage the opening does not see: the pages of the files table are
// overwritten in an index that was closed cleanly, then it is reopened.
void damageFilesPages(app::StoreHandle& stores, const std::string& path) {
  stores.drop();
  auto root = testutil::queryInt(path, "SELECT rootpage FROM sqlite_master WHERE name = 'files'");
  ASSERT_TRUE(root && *root > 1);
  std::string bytes = platform::readWholeFile(path).value_or("");
  const size_t at = static_cast<size_t>(*root - 1) * 4096;
  ASSERT_LE(at + 4096, bytes.size());
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at),
            bytes.begin() + static_cast<std::ptrdiff_t>(at + 4096), '\xA5');
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  auto reopened = store::Store::Open(path);
  ASSERT_TRUE(reopened) << reopened.error().message;
  stores.replace(std::move(*reopened));
}

std::vector<std::string> asideFiles(const testutil::TempDir& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    if (e.path().filename().string().starts_with("index.db.damaged-")) out.push_back(e.path().string());
  }
  return out;
}

TEST_F(RunsTest, DamageMetByASearchIsOfferedOnce) {
  ctx->settings.CustomDirs = {tree("docs", 3)};
  build();
  runs()->startIndex(app::RunKind::Manual);
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  ASSERT_EQ(*store()->Count(), 3);
  damageFilesPages(*stores, ctx->indexPath);

  {  // Declined: the file stays, the status says what to do, no second box.
    apptest::BoxAnswerer boxes(QMessageBox::No);
    searches()->doSearch(q("正文"), {});
    ASSERT_TRUE(waitFor([&] { return !searches()->busy() && status().contains(q("重置索引")); }));
    searches()->doSearch(q("正文"), {});
    ASSERT_TRUE(waitFor([&] { return !searches()->busy(); }));
    QTest::qWait(100);
    EXPECT_EQ(boxes.titles, QStringList{q("索引库已损坏")});
    EXPECT_TRUE(asideFiles(dir).empty());
  }
}

TEST_F(RunsTest, DamageMetByASearchIsRebuiltOnYes) {
  ctx->settings.CustomDirs = {tree("docs", 3)};
  build();
  runs()->startIndex(app::RunKind::Manual);
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  damageFilesPages(*stores, ctx->indexPath);

  apptest::BoxAnswerer boxes(QMessageBox::Yes);
  searches()->doSearch(q("正文"), {});
  // Set aside, never deleted; a new index filled by a full run.
  ASSERT_TRUE(waitFor([&] { return asideFiles(dir).size() == 1 && idle() && store() && *store()->Count() == 3; }));
  EXPECT_EQ(boxes.titles, QStringList{q("索引库已损坏")});
  EXPECT_NE(log().find("已将损坏的索引库改名为"), std::string::npos);
  auto hits = store()->Search("正文", {});
  ASSERT_TRUE(hits) << hits.error().message;
  EXPECT_EQ(hits->size(), 3u);
}

TEST_F(RunsTest, NothingTouchesTheIndexAfterAFailedReopen) {
  priority = {tree("docs", 1)};
  build();
  ctx->indexPath = dir.file("missing/folder/index.db");  // cannot be created
  {
    apptest::BoxAnswerer boxes(QMessageBox::Yes);
    runs()->resetAll();
    ASSERT_EQ(boxes.titles.size(), 2);
    EXPECT_EQ(boxes.titles[1], q("错误"));
    EXPECT_TRUE(boxes.texts[1].startsWith(q("重建索引库失败："))) << boxes.texts[1].toStdString();
  }
  EXPECT_FALSE(store());
  runs()->startIndex(app::RunKind::Manual);
  EXPECT_FALSE(runs()->busy());
  EXPECT_EQ(status(), q("索引库未打开，请重新启动程序"));
  runs()->startIndex(app::RunKind::AutoFull);
  EXPECT_FALSE(runs()->busy());
  find<QComboBox>("queryCombo")->setEditText(q("正文"));
  find<QPushButton>("searchButton")->click();
  EXPECT_FALSE(searches()->busy());
  EXPECT_EQ(status(), q("搜索出错：索引库未打开，请重新启动程序"));
  call("refreshStatusIdle");
  EXPECT_EQ(status(), q("就绪"));
  {
    apptest::BoxAnswerer boxes(QMessageBox::No);
    runs()->resetAll();  // asks again; the answer No leaves things as they are
  }
}

TEST_F(RunsTest, AddingACustomFolder) {
  const std::string existing = tree("Data", 1);
  const std::string fresh = tree("fresh", 2);
  ctx->settings.CustomDirs = {existing};
  drives = {tree("drive", 1)};
  build();
  QString pick;
  chooseFolder = [&](const QString& title) {
    EXPECT_EQ(title, q("选择要索引的文件夹"));
    return pick;
  };

  scope()->pickCustomFolder();  // cancelled
  EXPECT_EQ(ctx->settings.CustomDirs.size(), 1u);

  pick = QString::fromStdString(existing);
  {
    apptest::BoxAnswerer boxes;
    scope()->pickCustomFolder();
    EXPECT_EQ(boxes.titles, QStringList{q("提示")});
    EXPECT_EQ(boxes.texts, QStringList{q("这个文件夹已经添加过了。")});
  }
  EXPECT_EQ(ctx->settings.CustomDirs.size(), 1u);

  pick = QString::fromStdString(fresh);
  {
    apptest::BoxAnswerer boxes(QMessageBox::Yes);
    scope()->pickCustomFolder();
    ASSERT_EQ(boxes.titles, QStringList{q("已添加")});
    EXPECT_EQ(boxes.texts[0], q("已添加：") + pick + q("\n现在开始索引这个文件夹吗？"));
  }
  EXPECT_EQ(ctx->settings.CustomDirs, (std::vector<std::string>{existing, fresh}));
  EXPECT_EQ(app::loadSettings(ctx->settingsPath).CustomDirs, ctx->settings.CustomDirs);
  EXPECT_EQ(find<QComboBox>("dirCombo")->currentIndex(), 3);  // after 全部目录, the drive and the first folder
  EXPECT_EQ(scope()->scopePrefix(), fresh);
  // Yes started a run over the new folder alone.
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  EXPECT_EQ(*store()->Count(), 2);
  EXPECT_NE(log().find("开始索引（手动），目录：" + fresh + "\n"), std::string::npos);
}

TEST_F(RunsTest, UpdaterRunsFirstThenOnNewDrives) {
  build();
  const std::string usb = tree("usb", 2);
  app::UpdaterTiming fast{std::chrono::milliseconds(10), std::chrono::milliseconds(20),
                          std::chrono::hours(1)};
  runs()->startAutoUpdates(fast);
  // The first automatic run finds no roots and says nothing.
  QTest::qWait(60);
  EXPECT_FALSE(runs()->busy());
  {
    std::lock_guard l(rootsMu);
    drives = {usb};
  }
  ASSERT_TRUE(waitFor([&] { return find<QComboBox>("dirCombo")->count() == 3; }));  // the new drive is listed
  ASSERT_TRUE(waitFor([&] { return idle() && store()->Count().value_or(0) == 2; }));
  EXPECT_NE(log().find("开始索引（自动），目录：" + usb), std::string::npos);
}

TEST_F(RunsTest, NewDriveWithAutoIndexOffIsOnlyListed) {
  ctx->settings.AutoIndex = false;
  build();
  drives = {tree("usb", 1)};
  runs()->checkNewDrives(drives);
  EXPECT_EQ(find<QComboBox>("dirCombo")->count(), 3);
  EXPECT_FALSE(runs()->busy());
  find<QComboBox>("dirCombo")->showPopup();
  runs()->checkNewDrives({});  // a tick while the scope list is open is skipped
  EXPECT_EQ(runs()->knownDrives(), drives);
  find<QComboBox>("dirCombo")->hidePopup();
}

TEST_F(RunsTest, SavedFilesAreIndexedWhileWatchingAndWaitForARunInProgress) {
  priority = {tree("docs", 1)};
  auto gate = std::make_shared<Gate>();
  ctx->extractor = Gate::extractor(gate);
  build();
  auto entered = [gate] {
    std::lock_guard l(gate->mu);
    return gate->entered;
  };
  auto indexed = [&](const std::string& rel) {
    auto e = store()->Existing();
    return e && e->count(dir.file(rel)) > 0;
  };
  runs()->startWatching(std::chrono::milliseconds(1000));
  ASSERT_TRUE(runs()->watchReady(std::chrono::seconds(30)));

  // Saved during a run: queued, and applied once the run has ended.
  runs()->startIndex(app::RunKind::Manual);
  ASSERT_TRUE(runs()->busy());
  ASSERT_TRUE(waitFor(entered, 60000));  // the run's scan is over
  dir.write("docs/during.txt", "写在运行中");
  // (The index is not asked meanwhile: the run holds it until the gate opens.)
  ASSERT_TRUE(waitFor([&] { return runs()->queuedChanges() > 0; }, 60000));
  gate->release();
  ASSERT_TRUE(waitFor([&] { return idle() && indexed("docs/during.txt"); }, 60000));

  // Saved while idle: applied on its own, one log line for the batch.
  dir.write("docs/later.txt", "稍后保存");
  ASSERT_TRUE(waitFor([&] { return idle() && indexed("docs/later.txt"); }, 60000));
  EXPECT_TRUE(waitFor([&] { return status().startsWith(q("已更新变动的文件 · 已索引 3 个文件")); }))
      << status().toStdString();
  EXPECT_EQ(occurrences(log(), "文件变动已更新：1 个路径，新增 1，更新 0，移除 0，失败 0"), 2)
      << log();
  EXPECT_EQ(log().find("docs/later.txt"), std::string::npos) << log();  // never a line per file

  // The automatic-update switch turns watching off and on.
  runs()->setAutoIndex(false);
  EXPECT_FALSE(runs()->watching());
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  runs()->setAutoIndex(true);
  EXPECT_TRUE(runs()->watching());
  ASSERT_TRUE(waitFor([&] { return idle(); }, 60000));

  // A reset stops the watch before it closes the index, and watches again after.
  {
    apptest::BoxAnswerer boxes(QMessageBox::Yes);
    runs()->resetAll();
  }
  EXPECT_TRUE(runs()->watching());
  ASSERT_TRUE(runs()->watchReady(std::chrono::seconds(30)));
  dir.write("docs/after_reset.txt", "重置之后");
  ASSERT_TRUE(waitFor([&] { return idle() && indexed("docs/after_reset.txt"); }, 60000));
}

TEST_F(RunsTest, LostEventsFallBackToARunAndTheWatchLimitIsLoggedOnce) {
  priority = {tree("docs", 2)};
  build();
  runs()->startWatching();
  ASSERT_TRUE(runs()->watchReady(std::chrono::seconds(30)));
  store::ChangeBatch lost;
  lost.rescan = priority;
  lost.limited = priority;
  runs()->onChanges(lost);
  runs()->onChanges(lost);  // the second overflow waits for the run, the limit is not told again
  EXPECT_TRUE(runs()->busy());
  ASSERT_TRUE(waitFor([&] { return idle() && store()->Count().value_or(0) == 2; }, 60000));
  EXPECT_EQ(occurrences(log(), "开始索引（自动），目录：" + priority[0]), 2) << log();
  EXPECT_EQ(occurrences(log(), "文件夹太多，系统不允许再监视更多文件夹"), 1) << log();
}

}  // namespace
