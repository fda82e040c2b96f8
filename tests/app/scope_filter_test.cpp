// The folder and name/content filter on its own, over settings in a
// temporary folder.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "../test_util.h"
#include "app/filters/scope_filter.h"
#include "app/prefs/preferences.h"
#include "app_test_util.h"

namespace {

using apptest::q;
using apptest::waitFor;

// The filter asks for drives and for a folder through two callbacks, which read drives and pick at
// the moment of the call; a test can thus change either after the filter is built. They are
// declared before it for the same reason.
class ScopeFilterTest : public ::testing::Test {
 protected:
  testutil::TempDir dir;
  app::Settings settings;
  app::Preferences prefs{settings, dir.file("settings.json")};
  std::vector<std::string> drives{"/", "/media/usb"};
  QString pick;
  int picks = 0;
  app::ScopeFilter filter{prefs, [this] { return drives; }, [this](const QString&) {
                            ++picks;
                            return pick;
                          }};
  QComboBox* dirCombo() { return filter.findChild<QComboBox*>(QStringLiteral("dirCombo")); }
  QComboBox* fieldCombo() { return filter.findChild<QComboBox*>(QStringLiteral("fieldCombo")); }
};

TEST_F(ScopeFilterTest, EntriesPrefixesAndFields) {
  for (const char* icon : {"dirIcon", "fieldIcon"}) {
    EXPECT_FALSE(filter.findChild<QLabel*>(QString::fromLatin1(icon))->pixmap().isNull()) << icon;
  }
  settings.CustomDirs = {"/srv/共享"};
  // The setting was changed behind the filter's back, so the list has to be rebuilt by hand.
  filter.refreshRangeModel();
  QStringList items;
  for (int i = 0; i < dirCombo()->count(); ++i) items << dirCombo()->itemText(i);
  EXPECT_EQ(items, (QStringList{q("全部目录"), q("/"), q("/media/usb"), q("/srv/共享"), q("自定义")}));
  const struct {
    int row;
    // Row 4, the last, is left out: choosing it asks for a folder instead of setting a prefix.
    std::string prefix;
  } cases[] = {{0, ""}, {1, "/"}, {2, "/media/usb"}, {3, "/srv/共享"}};
  for (const auto& c : cases) {
    dirCombo()->setCurrentIndex(c.row);
    EXPECT_EQ(filter.scopePrefix(), c.prefix) << c.row;
  }
  const store::SearchScope fields[] = {store::SearchScope::All, store::SearchScope::Name,
                                       store::SearchScope::Content};
  for (int row = 0; row < 3; ++row) {
    fieldCombo()->setCurrentIndex(row);
    EXPECT_EQ(filter.field(), fields[row]) << row;
  }
  // The loops left row 3 and the content field chosen, so the reset has something to undo in both.
  filter.reset();
  EXPECT_EQ(filter.scopePrefix(), "");
  EXPECT_EQ(filter.field(), store::SearchScope::All);
}

TEST_F(ScopeFilterTest, ChoosingTheLastEntryPicksAFolderOnce) {
  dirCombo()->setCurrentIndex(dirCombo()->count() - 1);
  EXPECT_EQ(dirCombo()->currentIndex(), 0);  // back to 全部目录 at once
  // Chosen a second time before events run: the two choices must lead to one question.
  dirCombo()->setCurrentIndex(dirCombo()->count() - 1);
  ASSERT_TRUE(waitFor([&] { return picks > 0; }));
  // Leaves time for a second question to turn up, if there were one.
  QTest::qWait(20);
  EXPECT_EQ(picks, 1);
  // pick is empty, which counts as a cancelled dialog.
  EXPECT_TRUE(settings.CustomDirs.empty());  // cancelled
}

TEST_F(ScopeFilterTest, AddedFolderIsSavedListedAndChosen) {
  QStringList added;
  QObject::connect(&filter, &app::ScopeFilter::customFolderAdded,
                   [&](const QString& p) { added << p; });
  pick = q("/data/项目");
  filter.pickCustomFolder();
  EXPECT_EQ(added, QStringList{pick});
  EXPECT_EQ(settings.CustomDirs, std::vector<std::string>{"/data/项目"});
  // Read back from the file, so the folder is known to be saved and not just kept in memory.
  EXPECT_EQ(app::loadSettings(prefs.path()).CustomDirs, settings.CustomDirs);
  // Row 0 is 全部目录, 1 and 2 are the drives, so the new folder is row 3.
  EXPECT_EQ(dirCombo()->currentIndex(), 3);
  EXPECT_EQ(filter.scopePrefix(), "/data/项目");
}

}  // namespace
