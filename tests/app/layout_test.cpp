// The window's first bounds and the memory of its placement and columns.
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>

#include "app/layout/layout_memory.h"
#include "app/layout/window_bounds.h"
#include "app/prefs/preferences.h"
#include "app/window/result_model.h"
#include "app/window/result_view.h"
#include "app_test_util.h"
#include "window_fixture.h"

namespace {

using app::FirstBounds;
using app::Settings;
using app::WorkArea;

// Fills the five window fields and leaves the rest of Settings at its defaults, so a row of the
// table differs from a first start, written as {}, in the placement alone.
Settings saved(int x, int y, int w, int h, bool max = false) {
  Settings s;
  s.WinX = x, s.WinY = y, s.WinW = w, s.WinH = h, s.WinMax = max;
  return s;
}

// Each expected row can be worked out by hand. A first start is centred: (1920-1240)/2 = 340 and
// (1040-800)/2 = 120, plus the area's own origin, so a panel of 40 gives y 160. At 144 dpi the
// 1240x800 grows by 1.5 to 1860x1200. A saved place is corrected per axis: x 2500 is off the area
// and becomes (1920-1200)/2 = 360 while y 100 stays. At x -1000 a width of 1200 still leaves 200
// in view, so it is kept. Without a height nothing counts as saved, the maximised flag included.
TEST(InitialWindowBounds, Table) {
  struct {
    const char* name;
    Settings s;
    WorkArea area;
    int dpi;
    FirstBounds want;
  } cases[] = {
      {"first start, 1920x1040 at 96", {}, {0, 0, 1920, 1040}, 96, {340, 120, 1240, 800, false, false}},
      {"work area below a top panel", {}, {0, 40, 1920, 1040}, 96, {340, 160, 1240, 800, false, false}},
      {"first start, 1366x728", {}, {0, 0, 1366, 728}, 96, {171, 22, 1024, 684, false, false}},
      {"tiny work area below the minimums", {}, {0, 0, 1024, 600}, 96, {22, 4, 980, 592, false, false}},
      {"first start at 144 dpi", {}, {0, 0, 2560, 1400}, 144, {350, 100, 1860, 1200, false, false}},
      {"144 dpi, minimums capped by the area", {}, {0, 0, 1600, 900}, 144, {65, 4, 1470, 892, false, false}},
      {"unreadable dpi counts as 96", {}, {0, 0, 1920, 1040}, 0, {340, 120, 1240, 800, false, false}},
      {"no work area", {}, {0, 0, 0, 0}, 96, {0, 0, 1240, 800, false, false}},
      {"saved, fits", saved(100, 50, 1300, 900, true), {0, 0, 1920, 1040}, 96, {100, 50, 1300, 900, true, true}},
      {"saved larger than the area", saved(0, 0, 3000, 2000), {0, 0, 1920, 1040}, 96, {0, 0, 1920, 1040, true, false}},
      {"saved on a gone monitor to the right", saved(2500, 100, 1200, 800), {0, 0, 1920, 1040}, 96, {360, 100, 1200, 800, true, false}},
      {"saved on a gone monitor to the left", saved(-1900, 100, 1200, 800), {0, 0, 1920, 1040}, 96, {360, 100, 1200, 800, true, false}},
      {"left edge just visible stays", saved(-1000, 100, 1200, 800), {0, 0, 1920, 1040}, 96, {-1000, 100, 1200, 800, true, false}},
      {"top above the work area", saved(100, 10, 1200, 800), {0, 30, 1920, 1040}, 96, {100, 150, 1200, 800, true, false}},
      {"top too low", saved(100, 1000, 1200, 800), {0, 0, 1920, 1040}, 96, {100, 120, 1200, 800, true, false}},
      {"saved smaller than the minimum", saved(10, 10, 300, 200), {0, 0, 1920, 1040}, 96, {10, 10, 980, 620, true, false}},
      {"tiny area with saved bounds", saved(0, 0, 1200, 800), {0, 0, 800, 600}, 96, {0, 0, 800, 600, true, false}},
      {"height missing: not saved", saved(5, 5, 1000, 0, true), {0, 0, 1920, 1040}, 96, {340, 120, 1240, 800, false, false}},
  };
  // EXPECT rather than ASSERT, so one wrong field hides neither the other fields nor the later
  // rows; the name tells which row failed.
  for (const auto& c : cases) {
    const FirstBounds b = app::initialWindowBounds(c.s, c.area, c.dpi);
    EXPECT_EQ(b.x, c.want.x) << c.name;
    EXPECT_EQ(b.y, c.want.y) << c.name;
    EXPECT_EQ(b.width, c.want.width) << c.name;
    EXPECT_EQ(b.height, c.want.height) << c.name;
    EXPECT_EQ(b.saved, c.want.saved) << c.name;
    EXPECT_EQ(b.maximised, c.want.maximised) << c.name;
  }
}

TEST(KeepFrameInArea, TheTitleBarStaysReachable) {
  // The title bar makes the top margin 30 against 4 on the other sides. The bounds are those of
  // the content inside this frame, so the highest y allowed is 40+30 = 70, the largest width
  // 1920-4-4 = 1912 and the largest height 1000-30-4 = 966.
  const app::FrameMargins frame{4, 30, 4, 4};
  const WorkArea area{0, 40, 1920, 1000};  // below a top panel
  // A window too low is lifted until its frame ends with the area: the area ends at 40+1000 =
  // 1040, less 4 for the frame and 800 for the height gives y 236. The horizontal position is left
  // alone, even at -1000.
  struct {
    const char* name;
    FirstBounds in, want;
  } cases[] = {
      {"fits: unchanged", {100, 200, 1200, 800}, {100, 200, 1200, 800}},
      {"as large as the area: the frame fits", {0, 40, 1920, 1000}, {0, 70, 1912, 966}},
      {"larger than the area", {0, 0, 3000, 2000}, {0, 70, 1912, 966}},
      {"title bar under the panel", {300, 50, 1200, 800}, {300, 70, 1200, 800}},
      {"bottom below the area: moved up", {300, 600, 1200, 800}, {300, 236, 1200, 800}},
      {"left edge out stays as chosen", {-1000, 200, 1200, 800}, {-1000, 200, 1200, 800}},
  };
  for (const auto& c : cases) {
    const FirstBounds b = app::keepFrameInArea(c.in, frame, area);
    EXPECT_EQ(b.x, c.want.x) << c.name;
    EXPECT_EQ(b.y, c.want.y) << c.name;
    EXPECT_EQ(b.width, c.want.width) << c.name;
    EXPECT_EQ(b.height, c.want.height) << c.name;
  }
}

// Widths that fit are returned as they are: 1100 in 1200. Otherwise they shrink in proportion:
// 2200 into 1100 halves each one. In the third row 2000*1000/2060 gives 970, while 30 would shrink
// to 14 and is raised to 40, so the result adds up to 1050 and may exceed the space given.
TEST(FitColumnWidths, ScaledDownOnlyWhenTheyDoNotFit) {
  struct {
    std::vector<int> in;
    int available;
    std::vector<int> want;
  } cases[] = {
      {{300, 500, 200, 100}, 1200, {300, 500, 200, 100}},
      {{600, 1000, 400, 200}, 1100, {300, 500, 200, 100}},
      {{2000, 30, 30}, 1000, {970, 40, 40}},  // none below the minimum
      {{300, 500}, 0, {300, 500}},             // no width known yet
  };
  for (const auto& c : cases) EXPECT_EQ(app::fitColumnWidths(c.in, c.available), c.want);
}

// A result table alone with the layout memory over it, counting the writes
// of the settings.
class LayoutTest : public ::testing::Test {
 protected:
  // The order matters: the spy needs the preferences, and the view must exist before the memory
  // can call the two functions that go through it. The memory reaches the columns through these
  // functions alone, so the tests can change the table directly and watch what gets saved.
  void SetUp() override {
    prefs = std::make_unique<app::Preferences>(settings, dir.file("settings.json"));
    writes = std::make_unique<QSignalSpy>(prefs.get(), &app::Preferences::changed);
    window.resize(1000, 700);
    // The window is the parent and deletes the view, hence the plain pointer. No layout manages
    // the view, so its size is the one set on the next line.
    view = new app::ResultView(&model, &window);
    view->resize(900, 500);
    memory = std::make_unique<app::LayoutMemory>(
        *prefs, &window,
        app::LayoutMemory::Columns{
            .widths = [this] { return view->columnWidths(); },
            .apply = [this](const std::vector<int>& w) { view->applyColumnWidths(w); }},
        quitting);
  }
  QTableView* table() { return view->findChild<QTableView*>("resultTable"); }
  // The widths as the table really shows them. The view's own columnWidths() differs: it stays
  // empty as long as the widths are still the defaults.
  std::vector<int> widths() {
    std::vector<int> w;
    for (int c = 0; c < 4; ++c) w.push_back(table()->columnWidth(c));
    return w;
  }

  testutil::TempDir dir;
  // The preferences work on this very object, so a test can read a saved value from it, or plant
  // one in it without a signal being counted.
  Settings settings;
  std::unique_ptr<app::Preferences> prefs;
  // One entry for each changed signal, which the tests take as one write of the settings.
  std::unique_ptr<QSignalSpy> writes;
  QWidget window;
  app::ResultModel model;
  app::ResultView* view;
  // Handed to the memory in SetUp. An atomic cannot be copied, so what a test stores here is what
  // the memory reads.
  std::atomic<bool> quitting{false};
  // Declared last and so destroyed first, while the preferences, the window and the flag it was
  // given still exist.
  std::unique_ptr<app::LayoutMemory> memory;
};

// The default widths 185, 118, 220 and 56 add up to 579. What the viewport has beyond that is
// shared by columns 0 and 2: at 900 the spare 321 splits into 160 and 161, which is why a
// difference of 1 is allowed.
TEST_F(LayoutTest, SpareWidthGoesToNameAndFolderUntilSaved) {
  window.show();
  QApplication::processEvents();
  const auto w = widths();
  const int viewport = table()->viewport()->width();
  // An ASSERT, since without spare width the sums below would have nothing to show.
  ASSERT_GT(viewport, 579);
  EXPECT_EQ(w[1], 118);
  EXPECT_EQ(w[3], 56);
  EXPECT_EQ(w[0] + w[2], viewport - 118 - 56);
  EXPECT_LE(std::abs((w[0] - 185) - (w[2] - 220)), 1);
  // Nothing of the user's yet: nothing to remember.
  EXPECT_TRUE(view->columnWidths().empty());
}

// A backslash is an ordinary character in these names. Splitting at it would put "报告" into the
// folder column, where /home/u is expected. The name cell has the full path as its tooltip, the
// folder cell has the folder, and column 1 has none.
TEST(ResultCells, WholeNameAndPathInTooltipsAndFolderSplitAtSlashesOnly) {
  app::ResultModel m;
  store::Hit h;
  h.Path = "/home/u/报告\\2024 第一季度汇总表.xlsx";
  h.Name = "报告\\2024 第一季度汇总表.xlsx";
  h.Ext = ".xlsx";
  m.setHits({h});
  EXPECT_EQ(m.data(m.index(0, 0), Qt::ToolTipRole).toString().toStdString(), h.Path);
  EXPECT_EQ(m.data(m.index(0, 2), Qt::DisplayRole).toString(), QStringLiteral("/home/u"));
  EXPECT_EQ(m.data(m.index(0, 2), Qt::ToolTipRole).toString(), QStringLiteral("/home/u"));
  EXPECT_FALSE(m.data(m.index(0, 1), Qt::ToolTipRole).isValid());
}

// Saved widths may come from a file of another shape. Zero and negative entries leave the default
// (118 and 220 in the first row), a short list sets just the columns it reaches, and entries past
// the last column are ignored.
TEST_F(LayoutTest, ApplyOnlyBelowBothLengthsAndOnlyPositive) {
  struct {
    std::vector<int> saved;
    std::vector<int> want;  // the first three columns afterwards
  } cases[] = {
      {{300, 0, -5}, {300, 118, 220}},
      {{200}, {200, 118, 220}},
      {{150, 130, 260, 70, 999, 12}, {150, 130, 260}},
  };
  for (const auto& c : cases) {
    // A fresh view for each row, so that widths applied by one row do not pass for the defaults of
    // the next.
    app::ResultModel m;
    app::ResultView v(&m);
    v.applyColumnWidths(c.saved);
    auto* t = v.findChild<QTableView*>("resultTable");
    std::vector<int> got{t->columnWidth(0), t->columnWidth(1), t->columnWidth(2)};
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(v.columnWidths().size(), 4u);  // the user's widths now
  }
}

TEST_F(LayoutTest, ColumnWatcherWritesOncePerSettledChange) {
  window.show();
  QApplication::processEvents();
  // Saved from a table of this width: the stretched last column reads back the same.
  const int vw = table()->viewport()->width();
  // Set past the preferences, so no signal is counted. The four add up to the viewport: at 880
  // they are 300+100+420+60.
  settings.ColWidths = {300, 100, vw - 460, 60};
  const std::vector<int> saved = settings.ColWidths;
  // Before the saved widths are applied the watcher is not asked at all
  // (the timer polls it only once the saved widths are applied), and
  // the defaults are not the user's: nothing is written either way.
  memory->checkColumns();
  // Polled twice, because a single poll would not write even a real change.
  memory->checkColumns();
  EXPECT_EQ(writes->count(), 0);
  EXPECT_EQ(settings.ColWidths, saved);

  EXPECT_FALSE(memory->columnsApplied());
  memory->applyColumnWidths();
  EXPECT_TRUE(memory->columnsApplied());
  EXPECT_EQ(widths()[0], 300);
  memory->checkColumns();
  memory->checkColumns();
  memory->checkColumns();
  EXPECT_EQ(writes->count(), 0) << "the saved widths are not written again";

  // A new width needs two equal polls: the first notes it, the second finds it unchanged and
  // saves. Further polls then find nothing new.
  table()->setColumnWidth(0, 320);  // a dragged border
  memory->checkColumns();            // seen
  EXPECT_EQ(writes->count(), 0);
  memory->checkColumns();            // settled: saved
  memory->checkColumns();
  memory->checkColumns();
  EXPECT_EQ(writes->count(), 1);
  EXPECT_EQ(settings.ColWidths[0], 320);

  table()->setColumnWidth(1, 130);
  memory->checkColumns();
  // The width noted at 130 no longer matches, so the wait starts again at 140 and the value in
  // between is not written.
  table()->setColumnWidth(1, 140);  // still moving
  memory->checkColumns();
  EXPECT_EQ(writes->count(), 1);
  memory->checkColumns();
  EXPECT_EQ(writes->count(), 2);
  EXPECT_EQ(settings.ColWidths[1], 140);

  // The closing handler's capture writes only a difference.
  memory->captureColumnWidths();
  EXPECT_EQ(writes->count(), 2);
  // Unlike the watcher, the capture does not wait for a second look: one call saves the new width,
  // as closing leaves no later poll.
  table()->setColumnWidth(0, 290);
  memory->captureColumnWidths();
  EXPECT_EQ(writes->count(), 3);
  EXPECT_EQ(settings.ColWidths[0], 290);
}

// The same rule as for the columns: the first poll notes a placement, the second saves it, and
// repeated polls of a saved placement write nothing.
TEST_F(LayoutTest, WindowWatcherSavesEachSettledPlacementOnce) {
  window.setGeometry(100, 80, 1000, 700);
  window.show();
  QApplication::processEvents();
  memory->checkWindow();
  EXPECT_EQ(writes->count(), 0);
  memory->checkWindow();
  EXPECT_EQ(writes->count(), 1);
  EXPECT_EQ(settings.WinW, 1000);
  EXPECT_EQ(settings.WinH, 700);
  EXPECT_FALSE(settings.WinMax);
  memory->checkWindow();
  memory->checkWindow();
  EXPECT_EQ(writes->count(), 1);

  // Three polls for one resize: noted, saved, then already known, so the count rises by one.
  window.resize(1100, 720);
  QApplication::processEvents();
  memory->checkWindow();
  memory->checkWindow();
  memory->checkWindow();
  EXPECT_EQ(writes->count(), 2);
  EXPECT_EQ(settings.WinW, 1100);

  // Hidden (in the tray) or minimised: never recorded.
  window.hide();
  memory->checkWindow();
  memory->checkWindow();
  EXPECT_EQ(writes->count(), 2);

  // Stopped once quitting is set: the timer gives up on its next tick.
  quitting = true;
  // From here the timer does the polling, so the test lets the event loop run instead of calling
  // the checks itself.
  memory->start(1);
  QTest::qWait(20);
  EXPECT_EQ(writes->count(), 2);
}

}  // namespace
