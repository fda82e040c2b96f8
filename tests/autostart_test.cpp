// The autostart entry: its text, how it is read back, and its files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/shell/autostart.h"
#include "platform/files.h"
#include "test_util.h"

namespace {

using testutil::TempDir;

// Two escapings are stacked: the quoting of an Exec argument puts a backslash before a quote,
// dollar, backtick or backslash, and the string rules of the file then double the backslashes. So
// the one backslash in /a\b becomes four, and a quote gets two before it. A percent sign is
// doubled, because a single one starts a field code.
TEST(Autostart, ExecArgumentQuoting) {
  struct {
    const char* path;
    const char* quoted;  // as it stands in the file
  } cases[] = {
      {"/opt/tarnwick/fsearch", R"("/opt/tarnwick/fsearch")"},
      {"/home/u/My Apps/fsearch", R"("/home/u/My Apps/fsearch")"},
      {"/a\"b/fsearch", R"("/a\\"b/fsearch")"},
      {"/a$b`c/fsearch", R"("/a\\$b\\`c/fsearch")"},
      {"/a\\b/fsearch", R"("/a\\\\b/fsearch")"},
      {"/100%/fsearch", R"("/100%%/fsearch")"},
      {"/程序/fsearch", R"("/程序/fsearch")"},
  };
  for (const auto& c : cases) {
    auto q = app::quoteExecArg(c.path);
    ASSERT_TRUE(q) << c.path;
    EXPECT_EQ(*q, c.quoted) << c.path;
    // Read back from an entry, the program is the path again.
    auto entry = app::autostartEntry(c.path);
    ASSERT_TRUE(entry);
    EXPECT_EQ(app::entryProgram(*entry), c.path);
  }
  // A line break would end the Exec line early, so a path holding one gives no result instead of
  // an escaped form.
  EXPECT_FALSE(app::quoteExecArg("/a\nb"));
  EXPECT_FALSE(app::autostartEntry("/a\rb"));
}

TEST(Autostart, EntryText) {
  auto entry = app::autostartEntry("/opt/t w/fsearch");
  ASSERT_TRUE(entry);
  // /background stands outside the quotes, as an argument of its own; inside them it would be part
  // of the program path.
  EXPECT_EQ(*entry,
            "[Desktop Entry]\nType=Application\nName=Tarnwick\nComment=全文文件搜索\n"
            "Exec=\"/opt/t w/fsearch\" /background\nIcon=tarnwick\nTerminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
}

TEST(Autostart, WhichEntriesCountAsOn) {
  const std::string exe = "/opt/tarnwick/fsearch";
  const std::string ours = *app::autostartEntry(exe);
  // The legacy program has another name, so it is matched by its folder. This entry also has CRLF
  // line ends and an Exec path without quotes, and both must parse.
  const std::string legacyHere = "[Desktop Entry]\r\nType=Application\r\nExec=/opt/tarnwick/lumbrake /background\r\n";
  const std::string legacyElsewhere = "[Desktop Entry]\nExec=\"/opt/old/lumbrake\" /background\n";
  struct {
    const char* name;
    // No value stands for a file that does not exist. An empty exe stands for a program path that
    // is unknown, and then the result is off even with both entries present.
    std::optional<std::string> current, legacy;
    std::string exe;
    bool on;
  } cases[] = {
      {"none", std::nullopt, std::nullopt, exe, false},
      {"ours", ours, std::nullopt, exe, true},
      {"ours for another program", *app::autostartEntry("/usr/bin/fsearch"), std::nullopt, exe, false},
      {"letter case counts", *app::autostartEntry("/opt/Tarnwick/fsearch"), std::nullopt, exe, false},
      {"switched off", ours + "Hidden=true\n", std::nullopt, exe, false},
      {"gnome switched off", "[Desktop Entry]\nExec=\"" + exe + "\" /background\nX-GNOME-Autostart-enabled=false\n", std::nullopt, exe, false},
      {"Exec outside the group", "[Other]\nExec=\"" + exe + "\"\n", std::nullopt, exe, false},
      {"legacy in our folder", std::nullopt, legacyHere, exe, true},
      {"legacy elsewhere", std::nullopt, legacyElsewhere, exe, false},
      {"unknown executable", ours, legacyHere, "", false},
      {"unclosed quote", "[Desktop Entry]\nExec=\"/opt/tarnwick/fsearch /background\n", std::nullopt, exe, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::autostartOn(c.current, c.legacy, c.exe), c.on) << c.name;
  }
}

TEST(Autostart, FolderFromTheEnvironment) {
  const char* oldX = std::getenv("XDG_CONFIG_HOME");
  // Copied now, since setenv may invalidate what getenv returned. After that oldX serves just to
  // tell set from unset.
  const std::string keepX = oldX ? oldX : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(app::autostartDir(), "/tmp/cfg/autostart");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  const char* home = std::getenv("HOME");
  EXPECT_EQ(app::autostartDir(), std::string(home ? home : "") + "/.config/autostart");
  // A variable that was unset has to be unset again, not left empty, so that later tests in the
  // process see the environment they started with.
  if (oldX) ::setenv("XDG_CONFIG_HOME", keepX.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
}

TEST(Autostart, WriteReadAndRemove) {
  TempDir dir;
  const std::string autostart = dir.file("config/autostart");
  const std::string exe = "/opt/my apps/fsearch";
  EXPECT_FALSE(app::autoStartEnabled(exe, autostart));

  ASSERT_TRUE(app::setAutoStart(true, exe, autostart));  // creates the folder
  EXPECT_TRUE(app::autoStartEnabled(exe, autostart));
  auto text = platform::readWholeFile(autostart + "/tarnwick.desktop");
  ASSERT_TRUE(text);
  // The newline in front ties the match to the start of a line.
  EXPECT_NE(text->find("\nExec=\"/opt/my apps/fsearch\" /background\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(autostart + "/tarnwick.desktop.tmp"));

  ASSERT_TRUE(app::setAutoStart(false, exe, autostart));
  EXPECT_FALSE(std::filesystem::exists(autostart + "/tarnwick.desktop"));
  EXPECT_FALSE(app::autoStartEnabled(exe, autostart));
}

TEST(Autostart, LegacyEntryIsOnAndRemovedByEitherWrite) {
  for (bool on : {false, true}) {
    TempDir dir;
    const std::string exe = "/opt/tarnwick/fsearch";
    dir.write("autostart/lumbrake.desktop", "[Desktop Entry]\nExec=\"/opt/tarnwick/lumbrake\" /background\n");
    EXPECT_TRUE(app::autoStartEnabled(exe, dir.file("autostart")));
    ASSERT_TRUE(app::setAutoStart(on, exe, dir.file("autostart")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("autostart/lumbrake.desktop")));
    // With the legacy file gone, the answer now rests on the new entry alone: absent after
    // switching off, present after switching on.
    EXPECT_EQ(app::autoStartEnabled(exe, dir.file("autostart")), on);
  }
}

}  // namespace
