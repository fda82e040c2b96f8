// The type choice on its own, over settings in a temporary folder: the
// dialog's tick rules, the summary and icon, saving and restoring the
// choice, and the guard that keeps a late click from reopening the dialog.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "../test_util.h"
#include "app/filters/type_filter.h"
#include "app/prefs/preferences.h"
#include "app/window/icons.h"
#include "platform/files.h"
#include "app_test_util.h"
#include "type_dialog_answerer.h"

namespace {

using apptest::q;
using apptest::TypeDialogAnswerer;
using apptest::waitFor;

bool sameImage(const QPixmap& a, const QPixmap& b) { return a.toImage() == b.toImage(); }

class TypeFilterTest : public ::testing::Test {
 protected:
  void SetUp() override { filter = std::make_unique<app::TypeFilter>(prefs); }
  QComboBox* combo() { return filter->findChild<QComboBox*>(QStringLiteral("typeCombo")); }
  QLabel* icon() { return filter->findChild<QLabel*>(QStringLiteral("typeIcon")); }
  // Runs the dialog with answers and returns once it has closed.
  struct Boxes {
    std::vector<bool> shown, closed;
  };
  Boxes run(std::vector<int> clicks, bool ok) {
    TypeDialogAnswerer a(std::move(clicks), ok);
    filter->openTypeDialog();
    EXPECT_EQ(a.shown, 1);
    return {a.ticked, a.after};
  }

  testutil::TempDir dir;
  app::Settings settings;
  app::Preferences prefs{settings, dir.file("settings.json")};
  std::unique_ptr<app::TypeFilter> filter;
};

TEST_F(TypeFilterTest, StartsWithAllTypes) {
  EXPECT_EQ(combo()->count(), 1);
  EXPECT_EQ(combo()->currentText(), q("全部文件类型"));
  EXPECT_TRUE(sameImage(icon()->pixmap(), app::iconBitmap("alltypes")));
  EXPECT_TRUE(filter->exts().empty());
}

TEST_F(TypeFilterTest, TickRulesOfTheDialog) {
  const struct {
    std::vector<int> clicks;
    std::vector<bool> after;  // boxes 0 … 6 before 确定
    QString summary;
  } cases[] = {
      // Ticking a group unticks 全部文件类型.
      {{2}, {false, false, true, false, false, false, false}, q("Word 文档")},
      // Ticking 全部文件类型 unticks every group.
      {{1, 3, 0}, {true, false, false, false, false, false, false}, q("全部文件类型")},
      // Unticking the last group leaves every box empty: all types.
      {{3, 3}, {false, false, false, false, false, false, false}, q("全部文件类型")},
      {{1, 4}, {false, true, false, false, true, false, false}, q("电子表格、幻灯片")},
  };
  for (const auto& c : cases) {
    filter->reset();
    const auto r = run(c.clicks, true);
    EXPECT_EQ(r.shown, (std::vector<bool>{true, false, false, false, false, false, false}));
    EXPECT_EQ(r.closed, c.after) << c.summary.toStdString();
    EXPECT_EQ(combo()->currentText(), c.summary);
  }
}

TEST_F(TypeFilterTest, SummaryIconSettingsAndRestart) {
  const struct {
    std::vector<int> clicks;
    QString summary;
    const char* icon;
    std::vector<std::string> names;
  } cases[] = {
      {{3}, q("PDF/OFD 文档"), "pdf", {"PDF/OFD 文档"}},
      {{1, 4}, q("电子表格、幻灯片"), "alltypes", {"电子表格", "幻灯片"}},
      {{3, 2, 1}, q("电子表格、Word 文档 等3类"), "alltypes", {"电子表格", "Word 文档", "PDF/OFD 文档"}},
  };
  for (const auto& c : cases) {
    filter->reset();
    run(c.clicks, true);
    EXPECT_EQ(combo()->currentText(), c.summary);
    EXPECT_TRUE(sameImage(icon()->pixmap(), app::iconBitmap(c.icon))) << c.icon;
    EXPECT_EQ(app::loadSettings(prefs.path()).TypeNames, c.names);

    // A new start reads the choice back from the settings file.
    app::Settings again = app::loadSettings(prefs.path());
    app::Preferences prefs2{again, prefs.path()};
    app::TypeFilter restarted(prefs2);
    EXPECT_EQ(restarted.typeSelection(), filter->typeSelection());
    EXPECT_EQ(restarted.findChild<QComboBox*>(QStringLiteral("typeCombo"))->currentText(),
              c.summary);
  }
  EXPECT_EQ(filter->exts(), (std::vector<std::string>{".xlsx", ".xls", ".xlsm", ".xlsb", ".et", ".ods",
                                                     ".fods", ".docx", ".doc", ".wps", ".odt", ".fodt",
                                                     ".pdf", ".ofd"}));
}

TEST_F(TypeFilterTest, UnknownSavedNamesAreIgnored) {
  settings.TypeNames = {"PDF 文档", "旧的类型"};
  app::TypeFilter f(prefs);
  EXPECT_EQ(f.typeSelection(), app::TypeSelection{3});
  EXPECT_EQ(f.findChild<QComboBox*>(QStringLiteral("typeCombo"))->currentText(), q("PDF/OFD 文档"));
}

TEST_F(TypeFilterTest, CancelLeavesEverythingAsItWas) {
  run({3}, true);
  const QImage iconBefore = icon()->pixmap().toImage();
  const std::string fileBefore = platform::readWholeFile(prefs.path()).value_or("");
  const auto r = run({0, 5}, false);
  EXPECT_EQ(r.shown, (std::vector<bool>{false, false, false, true, false, false, false}));
  EXPECT_EQ(combo()->currentText(), q("PDF/OFD 文档"));
  EXPECT_EQ(icon()->pixmap().toImage(), iconBefore);
  EXPECT_EQ(settings.TypeNames, std::vector<std::string>{"PDF/OFD 文档"});
  EXPECT_EQ(platform::readWholeFile(prefs.path()).value_or(""), fileBefore);
}

TEST_F(TypeFilterTest, ClickOpensTheDialogAndAClickRightAfterItDoesNothing) {
  filter->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(filter.get()));
  TypeDialogAnswerer a({}, false);
  QTest::mouseClick(combo(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return a.shown == 1; }));
  EXPECT_FALSE(combo()->view()->isVisible());

  ASSERT_TRUE(waitFor([&] { return combo()->isEnabled(); }));
  // Called directly, the guarded run returns as the dialog closes: the combo
  // is still disabled, and a click or F4 now is swallowed.
  filter->openTypeDialogGuarded();
  EXPECT_EQ(a.shown, 2);
  EXPECT_FALSE(combo()->isEnabled());
  QTest::mouseClick(combo(), Qt::LeftButton);
  QTest::keyClick(combo(), Qt::Key_F4);
  QApplication::processEvents();
  EXPECT_EQ(a.shown, 2);
  EXPECT_FALSE(combo()->view()->isVisible());

  // Once re-enabled, F4 opens it again.
  ASSERT_TRUE(waitFor([&] { return combo()->isEnabled(); }));
  QTest::keyClick(combo(), Qt::Key_F4);
  ASSERT_TRUE(waitFor([&] { return a.shown == 3; }));
}

}  // namespace
