/*
 * Carries the window's bounds and the column widths between the widgets and Preferences, in both
 * directions. The apply methods serve the start; afterwards one timer drives poll, which compares
 * each reading with the one before and saves it when the two agree. The capture methods save
 * without waiting for a second reading. The table is reached only through the callbacks in
 * columns_, each of which may be unset.
 */
#include "app/layout/layout_memory.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "app/layout/window_bounds.h"
#include "app/prefs/preferences.h"

namespace app {
namespace {

// The frame the window manager put around the window; before it has
// decorated the window, a usual title bar and border.
FrameMargins frameOf(const QWidget& w) {
  const QRect frame = w.frameGeometry();
  const QRect client = w.geometry();
  // QRect's right and bottom lie one short of left + width and top + height. Both rectangles share
  // that offset, so the differences are the true margins.
  FrameMargins m{client.left() - frame.left(), client.top() - frame.top(),
                 frame.right() - client.right(), frame.bottom() - client.bottom()};
  if (m.top <= 0) {
    const int dpi = w.logicalDpiY() > 0 ? w.logicalDpiY() : 96;
    // Multiplying first keeps the fraction: at 144 dpi 4 becomes 6 and 32 becomes 48, while 144 /
    // 96 alone would round down to 1.
    m = FrameMargins{4 * dpi / 96, 32 * dpi / 96, 4 * dpi / 96, 4 * dpi / 96};
  }
  return m;
}

}  // namespace

LayoutMemory::LayoutMemory(Preferences& prefs, QWidget* window, Columns columns,
                           const std::atomic<bool>& quitting, QObject* parent)
    : QObject(parent),
      prefs_(prefs),
      window_(window),
      columns_(std::move(columns)),
      quitting_(quitting) {
  setObjectName(QStringLiteral("layoutMemory"));
  connect(&timer_, &QTimer::timeout, this, &LayoutMemory::poll);
}

void LayoutMemory::start(int intervalMs) {
  timer_.start(intervalMs);
}

void LayoutMemory::poll() {
  if (quitting_.load()) {
    timer_.stop();
    return;
  }
  checkWindow();
  if (columnsApplied_) checkColumns();
}

std::optional<LayoutMemory::Placement> LayoutMemory::placement() const {
  if (!window_) return std::nullopt;
  // For a maximised window this is the rectangle it returns to, so the large size is not taken for
  // the user's own.
  const QRect normal = window_->normalGeometry();
  if (!normal.isValid()) return std::nullopt;
  return Placement{normal, window_->isMaximized()};
}

void LayoutMemory::applyPlacement(const FirstBounds& first, bool startedInBackground) {
  if (!window_ || startedInBackground) return;
  FirstBounds b = first;
  if (const QScreen* screen = window_->screen()) {
    const QRect r = screen->availableGeometry();
    const WorkArea area{r.x(), r.y(), r.width(), r.height()};
    b = keepFrameInArea(b, frameOf(*window_), area);
    // A work area smaller than the usual minimum must still hold the frame.
    window_->setMinimumSize(std::min(window_->minimumWidth(), b.width),
                            std::min(window_->minimumHeight(), b.height));
  }
  // Without saved bounds the window is moved only if the fitting changed its top or height, for
  // example cut 900 to 800. Saved bounds are set in either case.
  if (!first.saved && b.y == first.y && b.height == first.height) return;
  window_->setGeometry(b.x, b.y, b.width, b.height);
  // Comes after setGeometry, so that the rectangle just set is the one to return to.
  if (first.maximised) window_->showMaximized();
}

void LayoutMemory::applyColumnWidths() {
  const auto& saved = prefs_.settings().ColWidths;
  if (!saved.empty() && columns_.apply) columns_.apply(saved);
  // Set even when no widths were saved; otherwise the user's first ones would never be recorded by
  // the timer.
  columnsApplied_ = true;
}

void LayoutMemory::applySort() {
  const Settings& s = prefs_.settings();
  if (columns_.sort) {
    columns_.sort(s.SortColumn, s.SortOrder == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
  }
}

void LayoutMemory::rememberSort(int column, Qt::SortOrder order) {
  // Without a column the order means nothing: it is kept as ascending.
  const int saved = column >= 0 && order == Qt::DescendingOrder ? 1 : 0;
  const Settings& s = prefs_.settings();
  if (s.SortColumn == column && s.SortOrder == saved) return;
  prefs_.setSort(column, saved);
}

void LayoutMemory::captureWindowBounds() {
  auto p = placement();
  if (!p) return;
  prefs_.setWindowBounds(p->normal.x(), p->normal.y(), p->normal.width(), p->normal.height(),
                         p->maximised);
}

void LayoutMemory::captureColumnWidths() {
  std::vector<int> widths = columns_.widths ? columns_.widths() : std::vector<int>{};
  if (widths.empty() || widths == prefs_.settings().ColWidths) return;
  prefs_.setColumnWidths(std::move(widths));
}

void LayoutMemory::captureAll() {
  captureWindowBounds();
  captureColumnWidths();
}

void LayoutMemory::checkWindow() {
  // Empty for a null window_, which is why p is tested before window_ is used below.
  auto p = placement();
  // A minimised window is never recorded; a hidden one (in the tray, or
  // started in the background and never shown) cannot have changed.
  if (!p || window_->isMinimized() || !window_->isVisible()) return;
  // Readings A, B, B save B at the third poll; further Bs stop at windowSaved_. While the window
  // is being dragged the readings differ, so nothing is written.
  if (windowSeen_ && *windowSeen_ == *p) {
    if (windowSaved_ && *windowSaved_ == *p) return;
    windowSaved_ = p;
    prefs_.setWindowBounds(p->normal.x(), p->normal.y(), p->normal.width(), p->normal.height(),
                           p->maximised);
    return;
  }
  windowSeen_ = p;
}

void LayoutMemory::checkColumns() {
  std::vector<int> widths = columns_.widths ? columns_.widths() : std::vector<int>{};
  if (widths.empty()) return;
  if (widthsSeen_ && *widthsSeen_ == widths) {
    if (widthsSaved_ && *widthsSaved_ == widths) return;
    // Noted before the comparison with the settings, so widths that equal the stored ones count as
    // saved without a write. It takes a copy because widths is moved away below.
    widthsSaved_ = widths;
    if (widths == prefs_.settings().ColWidths) return;
    prefs_.setColumnWidths(std::move(widths));
    return;
  }
  widthsSeen_ = std::move(widths);
}

}  // namespace app
