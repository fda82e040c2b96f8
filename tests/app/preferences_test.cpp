// The preferences alone: every change is saved and announced, and the
// window's index, whichever it is at the time, follows the run limits.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "../test_util.h"
#include "app/prefs/preferences.h"
#include "app/runs/store_handle.h"
#include "app_test_util.h"

namespace {

using apptest::q;

// Preferences over a settings object and a file in a temporary folder, with a spy on their signal.
// The tests change a value through the preferences and then look at the object, the file, the
// signal count or the run settings that an index uses.
class PreferencesTest : public ::testing::Test {
 protected:
  // Opens an index in the temporary folder. A failure is recorded with its message and gives null,
  // so the caller goes on without a store.
  std::shared_ptr<store::Store> open(const std::string& name) {
    auto s = store::Store::Open(dir.file(name));
    EXPECT_TRUE(s) << s.error().message;
    return s ? std::shared_ptr<store::Store>(std::move(*s)) : nullptr;
  }

  testutil::TempDir dir;
  app::Settings settings;
  // Needs dir and settings, and is needed by the spy below; members are built in the order they
  // are declared, so this order must stay.
  app::Preferences prefs{settings, dir.file("settings.json")};
  QSignalSpy changes{&prefs, &app::Preferences::changed};
};

// One row for each setter. The rows share one set of preferences, so values pile up, and each
// predicate looks at its own fields alone.
TEST_F(PreferencesTest, EveryChangeIsSavedAndAnnounced) {
  struct {
    const char* what;
    std::function<void()> change;
    std::function<bool(const app::Settings&)> holds;
  } cases[] = {
      {"auto index", [&] { prefs.setAutoIndex(false); }, [](const auto& s) { return !s.AutoIndex; }},
      {"recognition", [&] { prefs.setRecogniseText(false); }, [](const auto& s) { return !s.RecogniseText; }},
      {"size", [&] { prefs.setMaxFileMB(128); }, [](const auto& s) { return s.MaxFileMB == 128; }},
      {"exclude", [&] { prefs.setExcludedDirs({"/x"}); },
       [](const auto& s) { return s.ExcludedDirs == std::vector<std::string>{"/x"}; }},
      {"bounds", [&] { prefs.setWindowBounds(1, 2, 1000, 700, true); },
       [](const auto& s) { return s.WinW == 1000 && s.WinMax; }},
      {"columns", [&] { prefs.setColumnWidths({1, 2, 3, 4}); },
       [](const auto& s) { return s.ColWidths == std::vector<int>{1, 2, 3, 4}; }},
      {"sort", [&] { prefs.setSort(2, 1); },
       [](const auto& s) { return s.SortColumn == 2 && s.SortOrder == 1; }},
      {"hint", [&] { prefs.setTrayHintShown(); }, [](const auto& s) { return s.TrayHintShown; }},
      {"history", [&] { prefs.pushHistory(q("合同")); },
       [](const auto& s) { return s.History == std::vector<std::string>{"合同"}; }},
      {"folder", [&] { EXPECT_TRUE(prefs.addCustomDir("/srv")); },
       [](const auto& s) { return s.CustomDirs == std::vector<std::string>{"/srv"}; }},
      {"types", [&] { prefs.setTypeNames({"文档"}); },
       [](const auto& s) { return s.TypeNames == std::vector<std::string>{"文档"}; }},
  };
  int announced = 0;
  for (const auto& c : cases) {
    c.change();
    // Exactly one signal per change: a missing one and a doubled one both fail.
    EXPECT_EQ(changes.count(), ++announced) << c.what;
    EXPECT_TRUE(c.holds(settings)) << c.what;
    // Loaded anew from the file, which shows that the value was written and not just kept in
    // memory.
    EXPECT_TRUE(c.holds(app::loadSettings(prefs.path()))) << c.what;
  }
  // A folder already there is not added again, and nothing is written.
  EXPECT_FALSE(prefs.addCustomDir("/srv"));
  EXPECT_EQ(changes.count(), announced);
}

TEST_F(PreferencesTest, TheIndexInPlaceFollowsTheRunLimits) {
  app::StoreHandle stores(open("a.db"));
  auto runSettings = std::make_shared<store::RunSettings>();
  // The limits live in this shared object, apart from the stores, so the test can read them
  // whichever index is in place.
  prefs.setRunSettings(runSettings);
  prefs.setStore(&stores);
  prefs.setExcludedDirs({"/e"});
  prefs.setMaxFileMB(32);
  EXPECT_EQ(runSettings->Exclude()->folders, std::vector<std::string>{"/e"});
  // Megabytes become bytes by a shift of 20: 32 gives 33554432.
  EXPECT_EQ(runSettings->MaxFileSize(), 32LL << 20);

  // A reset puts a new index in place: it gets the limits at once.
  QSignalSpy replaced(&stores, &app::StoreHandle::replaced);
  // Held across the replacement, so the old index can still be asked afterwards. It must be closed
  // although this reference keeps the object alive.
  auto old = stores.get();
  stores.replace(open("b.db"));
  EXPECT_EQ(replaced.count(), 1);
  ASSERT_NE(stores.get(), old);
  EXPECT_EQ(runSettings->Exclude()->folders, std::vector<std::string>{"/e"});
  EXPECT_EQ(runSettings->MaxFileSize(), 32LL << 20);
  EXPECT_FALSE(old->Count()) << "the replaced index is closed";

  // No index after a failed reopen: the settings still change.
  stores.replace(nullptr);
  // Replacing with null is announced as well. Both calls below must then cope with a handle that
  // has no index.
  EXPECT_EQ(replaced.count(), 2);
  prefs.setMaxFileMB(64);
  prefs.resetDefaults();
  EXPECT_EQ(settings.MaxFileMB, 64);
}

}  // namespace
