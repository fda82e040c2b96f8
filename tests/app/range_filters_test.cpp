// The date and size choices on their own, over settings in a temporary
// folder: presets to bounds, the custom dialogs (answered as a user would),
// what is saved and restored, and the reset.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <ctime>
#include <functional>

#include "../test_util.h"
#include "app/filters/date_range_dialog.h"
#include "app/filters/range_filters.h"
#include "app/filters/size_range_dialog.h"
#include "app/prefs/preferences.h"
#include "app/shell/settings.h"
#include "app_test_util.h"
#include "common/byte_size.h"
#include "common/date_range.h"

namespace {

using apptest::q;

// Answers the next modal dialog of type D with fn, which clicks its buttons.
template <class D>
struct Answerer {
  // Must be created before the choice that opens the dialog. That call returns only once the
  // dialog is closed, so the answer has to come from a timer running in the dialog's own event
  // loop.
  explicit Answerer(std::function<void(D*)> fn) : fn(std::move(fn)) {
    timer.setInterval(5);
    // The lambda keeps a pointer to this object. The timer is a member, so the connection ends
    // with it and no tick can arrive after the Answerer is gone.
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
        // Counts ticks that found a dialog, not dialogs. A count of 1 therefore also shows that
        // the first answer closed it, since a dialog left open would be answered again on the next
        // tick.
        ++shown;
        // The plain name would mean the constructor's parameter, which has already been moved
        // from; this-> picks the member.
        this->fn(d);
      }
    });
    timer.start();
  }
  std::function<void(D*)> fn;
  QTimer timer;
  int shown = 0;
};

template <class W>
W* child(QObject* o, const char* name) {
  // Gives null if the name or the widget type does not fit, so the object names set in the filters
  // and dialogs are part of what these tests rely on.
  return o->findChild<W*>(QString::fromLatin1(name));
}

class RangeFiltersTest : public ::testing::Test {
 protected:
  void SetUp() override { make(); }
  // Calling it again stands for opening a new window over the same preferences. The old combo
  // boxes are destroyed, which is why date() and size() look them up on each call.
  void make() { filter = std::make_unique<app::RangeFilters>(prefs); }
  QComboBox* date() { return child<QComboBox>(filter.get(), "dateCombo"); }
  QComboBox* size() { return child<QComboBox>(filter.get(), "sizeCombo"); }
  store::SearchOpts opts() {
    // Starts from fresh options, so a bound that is set can only come from the filter.
    store::SearchOpts o;
    filter->applyTo(o);
    return o;
  }
  // A choice made as a click in the drop-down list makes it.
  void choose(QComboBox* c, int row) {
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the signal
    // is sent by hand. The row is set first so that the handler finds the new one current.
    c->setCurrentIndex(row);
    emit c->activated(row);
  }

  // The order matters: prefs is built on settings and a path in dir, and filter on prefs.
  // Destruction runs in reverse, so the filter goes before what it uses.
  testutil::TempDir dir;
  app::Settings settings;
  app::Preferences prefs{settings, dir.file("settings.json")};
  std::unique_ptr<app::RangeFilters> filter;
};

TEST_F(RangeFiltersTest, PresetsGiveTheirBoundsAndAreSaved) {
  EXPECT_EQ(date()->currentText(), q("不限时间"));
  EXPECT_EQ(size()->currentText(), q("不限大小"));
  EXPECT_FALSE(opts().ModifiedFrom || opts().ModifiedBefore || opts().MinSize || opts().MaxSize);
  const QStringList dates{q("不限时间"), q("今天"), q("最近 7 天"), q("最近 30 天"),
                          q("今年"), q("去年"), q("自定义范围…")};
  for (int i = 0; i < date()->count(); ++i) EXPECT_EQ(date()->itemText(i), dates[i]);

  choose(date(), 5);  // 去年
  const auto lastYear = common::presetRange(common::DatePreset::LastYear, std::time(nullptr));
  EXPECT_EQ(opts().ModifiedFrom, lastYear.from);
  EXPECT_EQ(opts().ModifiedBefore, lastYear.before);
  choose(size(), 2);  // 100 KB–1 MB
  EXPECT_EQ(opts().MinSize, 100 * common::kKiB);
  EXPECT_EQ(opts().MaxSize, common::kMiB);
  // Reads the file again rather than the settings object, which shows that the choice was written
  // to disk at once.
  EXPECT_EQ(app::loadSettings(dir.file("settings.json")).DateFilter, "last_year");
  EXPECT_EQ(app::loadSettings(dir.file("settings.json")).SizeFilter, "100k-1m");

  // A new window starts with the saved choices.
  make();
  EXPECT_EQ(date()->currentText(), q("去年"));
  EXPECT_EQ(size()->currentText(), q("100 KB–1 MB"));
}

TEST_F(RangeFiltersTest, CustomDatesThroughTheDialog) {
  {
    Answerer<app::DateRangeDialog> a([](app::DateRangeDialog* d) {
      EXPECT_TRUE(child<QCheckBox>(d, "dateToTodayBox")->isChecked());  // open by default
      child<QDateEdit>(d, "dateFromEdit")->setDate(QDate(2024, 3, 1));
      child<QCheckBox>(d, "dateToTodayBox")->setChecked(false);
      child<QDateEdit>(d, "dateToEdit")->setDate(QDate(2024, 3, 31));
      child<QPushButton>(d, "dateOkButton")->click();
    });
    choose(date(), 6);
    EXPECT_EQ(a.shown, 1);
  }
  EXPECT_EQ(date()->currentText(), q("2024-03-01 至 2024-03-31"));
  // The last argument is the current time. It plays no part when both days are given, so 0 will
  // do; the open range further down needs the real clock.
  const auto want = common::daysRange({2024, 3, 1}, common::Ymd{2024, 3, 31}, 0);
  EXPECT_EQ(opts().ModifiedFrom, want.from);
  EXPECT_EQ(opts().ModifiedBefore, want.before);

  // A first day after the last cannot be confirmed; an open end is today.
  {
    Answerer<app::DateRangeDialog> a([](app::DateRangeDialog* d) {
      EXPECT_FALSE(child<QCheckBox>(d, "dateToTodayBox")->isChecked());  // as saved
      // The dialog opens with the saved last day, March 31, so April 2 makes the range run
      // backwards. Ticking the box takes that last day out of play, and the button works again.
      child<QDateEdit>(d, "dateFromEdit")->setDate(QDate(2024, 4, 2));
      EXPECT_FALSE(child<QPushButton>(d, "dateOkButton")->isEnabled());
      child<QCheckBox>(d, "dateToTodayBox")->setChecked(true);
      EXPECT_TRUE(child<QPushButton>(d, "dateOkButton")->isEnabled());
      child<QPushButton>(d, "dateOkButton")->click();
    });
    choose(date(), 6);
  }
  EXPECT_EQ(date()->currentText(), q("2024-04-02 至 今天"));
  EXPECT_EQ(settings.DateTo, "");
  EXPECT_EQ(opts().ModifiedBefore,
            common::daysRange({2024, 4, 2}, std::nullopt, std::time(nullptr)).before);

  // Cancel keeps the earlier choice, shown and saved.
  choose(date(), 1);
  {
    Answerer<app::DateRangeDialog> a(
        [](app::DateRangeDialog* d) { child<QPushButton>(d, "dateCancelButton")->click(); });
    choose(date(), 6);
  }
  // choose() had already moved the combo to the custom row before the dialog opened, so cancelling
  // has to put the row back as well as leave the setting alone.
  EXPECT_EQ(date()->currentText(), q("今天"));
  EXPECT_EQ(settings.DateFilter, "today");
}

TEST_F(RangeFiltersTest, CustomSizesThroughTheDialog) {
  {
    Answerer<app::SizeRangeDialog> a([](app::SizeRangeDialog* d) {
      auto* ok = child<QPushButton>(d, "sizeOkButton");
      auto* problem = child<QLabel>(d, "sizeProblemLabel");
      // Each setText is checked at once, without leaving the field: an unreadable size blocks the
      // button and shows a message.
      child<QLineEdit>(d, "sizeMinEdit")->setText(QStringLiteral("10 兆"));
      EXPECT_FALSE(ok->isEnabled());
      EXPECT_FALSE(problem->text().isEmpty());
      child<QLineEdit>(d, "sizeMinEdit")->setText(QStringLiteral("2M"));
      // Both sizes can be read here, but 2M is more than 1M, so it is the comparison that fails.
      // Raising the maximum to 1.5G clears it.
      child<QLineEdit>(d, "sizeMaxEdit")->setText(QStringLiteral("1M"));
      EXPECT_EQ(problem->text(), q("最小值不能大于最大值"));
      child<QLineEdit>(d, "sizeMaxEdit")->setText(QStringLiteral("1.5G"));
      EXPECT_TRUE(ok->isEnabled());
      ok->click();
    });
    choose(size(), 5);
    EXPECT_EQ(a.shown, 1);
  }
  EXPECT_EQ(size()->currentText(), q("2M 至 1.5G"));
  EXPECT_EQ(opts().MinSize, 2 * common::kMiB);
  // Units are powers of 1024 and fractions are kept: 1.5G is 1610612736 bytes. The label repeats
  // the sizes as they were typed.
  EXPECT_EQ(opts().MaxSize, common::kGiB + common::kGiB / 2);
  {
    Answerer<app::SizeRangeDialog> a([](app::SizeRangeDialog* d) {
      // Only the maximum is cleared. The minimum of 2M comes back from the earlier choice, which
      // leaves a range with one bound.
      child<QLineEdit>(d, "sizeMaxEdit")->clear();
      child<QPushButton>(d, "sizeOkButton")->click();
    });
    choose(size(), 5);
  }
  EXPECT_EQ(size()->currentText(), q("至少 2M"));
  EXPECT_FALSE(opts().MaxSize);
}

// The index reset forgets both choices, as it does the types.
TEST_F(RangeFiltersTest, ResetGoesBackToAnyTimeAndSize) {
  choose(date(), 1);
  choose(size(), 4);
  // The stored choices are cleared first and the controls reset after, so the checks cover the
  // combos, the search bounds and the file.
  prefs.forgetFoldersAndTypes();
  filter->reset();
  EXPECT_EQ(date()->currentIndex(), 0);
  EXPECT_EQ(size()->currentIndex(), 0);
  EXPECT_FALSE(opts().ModifiedFrom || opts().MinSize);
  EXPECT_EQ(app::loadSettings(dir.file("settings.json")).DateFilter, "");
}

}  // namespace
