// Test entry for the Qt tests: a private home and data folder, the
// offscreen platform, and one QApplication for every test.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "../test_util.h"

int main(int argc, char** argv) {
  testutil::TempDir home;
  std::filesystem::create_directories(home.file("data"));
  ::setenv("HOME", home.path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", home.file(".config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", home.file(".local/share").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", home.file(".cache").c_str(), 1);
  std::filesystem::create_directories(home.file("run"));
  std::filesystem::permissions(home.file("run"), std::filesystem::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", home.file("run").c_str(), 1);
  ::setenv("TARNWICK_DATA_DIR", home.file("data").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication qapp(argc, argv);
  return RUN_ALL_TESTS();
}
