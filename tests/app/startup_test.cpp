// The entry: command line, and the real program started in the background.
#include <gtest/gtest.h>

#include <filesystem>

#include "../test_util.h"
#include "app/runs/index_opening.h"
#include "app/startup.h"
#include "app_test_util.h"
#include "platform/files.h"
#include "store/indexing/index_run.h"

namespace {

TEST(Startup, BackgroundSwitch) {
  struct {
    std::vector<std::string> args;
    bool background;
  } cases[] = {
      {{"fsearch"}, false},
      {{"fsearch", "/background"}, true},
      {{"fsearch", "-x", "/background", "y"}, true},
      {{"fsearch", "/Background"}, false},
      {{"fsearch", "/BACKGROUND"}, false},
      {{"fsearch", "background"}, false},
      {{"fsearch", "/background "}, false},
      {{"/background"}, false},  // the program name itself does not count
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::hasBackgroundSwitch(c.args), c.background) << c.args.back();
  }
}

TEST(Startup, ProgramPreparesItsDataFolder) {
  testutil::TempDir dir;
  const std::string bom = "\xEF\xBB\xBF";
  // An index log of an older version without the mark, and an empty crash log.
  dir.write("data/lumbrake-index.log", "ok");
  dir.write("data/lumbrake-crash.log", "");
  dir.write("data/settings.json", R"({"custom_dirs":["/srv"],"max_file_mb":32})");
  std::string cmd = "cd '" + dir.path() + "' && HOME='" + dir.path() + "' TARNWICK_DATA_DIR='" +
                    dir.file("data") +
                    "' QT_QPA_PLATFORM=offscreen timeout -s TERM 4 '" FSEARCH_APP "' /background";
  auto r = testutil::runCommand(cmd);
  EXPECT_EQ(r.status, 124) << "the hidden program should still run: " << r.err;

  auto log = platform::readWholeFile(dir.file("data/lumbrake-index.log"));
  ASSERT_TRUE(log);
  EXPECT_EQ(*log, bom + "ok");
  auto crash = platform::readWholeFile(dir.file("data/lumbrake-crash.log"));
  ASSERT_TRUE(crash);
  EXPECT_TRUE(crash->starts_with(bom));
  EXPECT_TRUE(std::filesystem::exists(dir.file("data/index.db")));
  // Start-up reads the settings; it does not rewrite them.
  auto settings = platform::readWholeFile(dir.file("data/settings.json"));
  ASSERT_TRUE(settings);
  EXPECT_EQ(*settings, R"({"custom_dirs":["/srv"],"max_file_mb":32})");
}

// A damaged index: the box offers a rebuild; yes sets the file aside and
// opens a new index, no leaves everything as it was.
TEST(Startup, DamagedIndexIsRebuiltOnlyWhenTheUserAgrees) {
  auto makeText = [](const testutil::TempDir& d) { d.write("index.db", "notes, not an index\n"); };
  auto makeCut = [](const testutil::TempDir& d) {
    {
      auto st = store::Store::Open(d.file("index.db"));
      ASSERT_TRUE(st);
      for (int i = 0; i < 60; ++i) {
        d.write("docs/f" + std::to_string(i) + ".txt", "alpha " + std::string(5000, 'y'));
      }
      store::IndexOptions opts;
      opts.Roots = {d.file("docs")};
      ASSERT_FALSE((*st)->IndexRoots(opts).error);
    }
    std::filesystem::resize_file(d.file("index.db"), std::filesystem::file_size(d.file("index.db")) / 2);
  };
  for (bool cut : {false, true}) {
    for (bool yes : {true, false}) {
      testutil::TempDir dir;
      cut ? makeCut(dir) : makeText(dir);
      const std::string db = dir.file("index.db");
      const std::string bytes = testutil::readFile(db);
      app::IndexLog log(dir.file("index.log"));

      apptest::BoxAnswerer boxes(yes ? QMessageBox::Yes : QMessageBox::No);
      auto opened = app::openWindowIndex(db, log, [&](const common::Error& e) {
        return app::askToRebuild(nullptr, db, e);
      });
      ASSERT_TRUE(opened) << opened.error().message;
      ASSERT_EQ(boxes.titles.size(), 1) << "cut " << cut << " yes " << yes;
      EXPECT_EQ(boxes.titles[0], QStringLiteral("索引库已损坏"));
      EXPECT_TRUE(boxes.texts[0].contains(QString::fromStdString(db)));
      const std::string logText = testutil::readFile(log.path());
      EXPECT_NE(logText.find("索引库已损坏：" + db), std::string::npos) << logText;
      if (yes) {
        ASSERT_TRUE(opened->store);
        EXPECT_EQ(*opened->store->Count(), 0);
        EXPECT_EQ(testutil::readFile(opened->damagedAside), bytes);
        EXPECT_NE(logText.find("已将损坏的索引库改名为 " + opened->damagedAside), std::string::npos);
      } else {
        EXPECT_FALSE(opened->store);
        EXPECT_TRUE(opened->damagedAside.empty());
        EXPECT_EQ(testutil::readFile(db), bytes);
        size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
          files += e.path().filename().string().starts_with("index.db.damaged") ? 1 : 0;
        }
        EXPECT_EQ(files, 0u);
      }
    }
  }
  // The program's own index left empty by a stopped first start is made
  // anew without a question (a file named on the command line is refused).
  {
    testutil::TempDir dir;
    dir.write("index.db", "");
    apptest::BoxAnswerer boxes(QMessageBox::No);
    auto opened = app::openWindowIndex(dir.file("index.db"), app::IndexLog(dir.file("l")),
                                       [](const common::Error&) { return false; });
    ASSERT_TRUE(opened && opened->store) << (opened ? "" : opened.error().message);
    EXPECT_EQ(*opened->store->Count(), 0);
    EXPECT_TRUE(boxes.titles.isEmpty());
  }
  // A sound index opens without a question.
  testutil::TempDir dir;
  apptest::BoxAnswerer boxes(QMessageBox::No);
  auto opened = app::openWindowIndex(dir.file("index.db"), app::IndexLog(dir.file("l")),
                                     [](const common::Error&) { return false; });
  ASSERT_TRUE(opened && opened->store);
  EXPECT_TRUE(boxes.titles.isEmpty());
}

}  // namespace
