// The entry: command line, and the real program started in the background.
#include <gtest/gtest.h>

#include <filesystem>

#include "../test_util.h"
#include "app/startup.h"
#include "platform/files.h"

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

}  // namespace
