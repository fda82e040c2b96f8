// The memory of the window's placement and the result columns' widths:
// applied at start, saved a short while after each change has settled and
// once more when the window is closed. The result table's sort is applied
// at start too, and saved as soon as the user changes it.
//
// Two polls every 700 ms on the window's thread (a timer, not a task that
// posts back: the checks read widgets, so they would run here anyway). A
// value is saved once it has stayed the same for two polls in a row, and
// each distinct layout is saved once; a minimised window is never recorded.
#pragma once

#include <QObject>
#include <QRect>
#include <QTimer>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace app {

class Preferences;
struct FirstBounds;

class LayoutMemory : public QObject {
  Q_OBJECT

 public:
  // What it needs of the result table without knowing it.
  struct Columns {
    // resultColWidths: the widths in column order; empty when there is
    // nothing of the user's to remember.
    std::function<std::vector<int>()> widths;
    // Gives the columns saved widths (the table ignores the ones it cannot use).
    std::function<void(const std::vector<int>&)> apply;
    // Sorts the rows by a column, or -1 for the search's own order.
    std::function<void(int column, Qt::SortOrder order)> sort;
  };

  // window is the main window; quitting belongs to the process and outlives this.
  LayoutMemory(Preferences& prefs, QWidget* window, Columns columns,
               const std::atomic<bool>& quitting, QObject* parent = nullptr);

  // Starts both watchers; they end once quitting is set.
  void start(int intervalMs = 700);

  // The saved placement at start: the normal rectangle, maximised when it
  // was; nothing without saved bounds or when started in the background.
  void applyPlacement(const FirstBounds& first, bool startedInBackground);
  // The saved column widths, when there are any. From then on the column
  // watcher runs: before, the widths are the defaults, not the user's.
  void applyColumnWidths();
  bool columnsApplied() const { return columnsApplied_; }
  // The saved sort (the search's order without one).
  void applySort();
  // Keeps the sort the table now has, when it is not the saved one.
  void rememberSort(int column, Qt::SortOrder order);
  void captureWindowBounds();
  void captureColumnWidths();
  // Both, as the closing handler and the exit do.
  void captureAll();

  // One poll of each watcher (the timer calls them; tests call them directly).
  void checkWindow();
  void checkColumns();

 private:
  struct Placement {
    QRect normal;
    bool maximised = false;
    bool operator==(const Placement&) const = default;
  };
  // The window's placement; none when it cannot be read.
  std::optional<Placement> placement() const;
  void poll();

  Preferences& prefs_;
  QWidget* window_;
  Columns columns_;
  const std::atomic<bool>& quitting_;
  bool columnsApplied_ = false;
  QTimer timer_;
  std::optional<Placement> windowSeen_, windowSaved_;
  std::optional<std::vector<int>> widthsSeen_, widthsSaved_;
};

}  // namespace app
