/*
 * Works out the main window's first rectangle from the saved settings and a screen's work area,
 * and fits a frame or table columns into limited space. The overload without an area reads the
 * primary screen and leaves the arithmetic to the other one. No state is shared, and an empty area
 * leaves bounds unchanged.
 */
#include "app/layout/window_bounds.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace app {

FirstBounds initialWindowBounds(const Settings& s, WorkArea a, int dpi) {
  FirstBounds b;
  if (dpi < 1) dpi = 96;
  if (a.width <= 0 || a.height <= 0) return b;
  // The 8 pixels taken off keep the minimum below the area's size: at 144 dpi on a 1366-wide area,
  // 1470 is cut to 1358.
  const int minW = std::min(980 * dpi / 96, a.width - 8);
  const int minH = std::min(620 * dpi / 96, a.height - 8);
  if (s.WinW >= 1 && s.WinH >= 1) {
    b.width = std::max(std::min(s.WinW, a.width), minW);
    b.height = std::max(std::min(s.WinH, a.height), minH);
    b.x = s.WinX;
    // At least 120 pixels must overlap the area sideways: with a 1920-wide area at 0 and a width
    // of 1000, x = -880 is kept while -881 is centred to 460.
    if (s.WinX + b.width < a.left + 120 || s.WinX > a.left + a.width - 120) {
      b.x = a.left + (a.width - b.width) / 2;
    }
    b.y = s.WinY;
    if (s.WinY < a.top || s.WinY > a.top + a.height - 80) {
      b.y = a.top + (a.height - b.height) / 2;
    }
    b.maximised = s.WinMax;
    b.saved = true;
  } else {
    b.width = std::max(std::min(a.width * 75 / 100, 1240 * dpi / 96), minW);
    b.height = std::max(std::min(a.height * 94 / 100, 800 * dpi / 96), minH);
    b.x = a.left + (a.width - b.width) / 2;
    b.y = a.top + (a.height - b.height) / 2;
  }
  return b;
}

FirstBounds keepFrameInArea(FirstBounds b, FrameMargins f, WorkArea a) {
  if (a.width <= 0 || a.height <= 0) return b;
  b.width = std::max(1, std::min(b.width, a.width - f.left - f.right));
  b.height = std::max(1, std::min(b.height, a.height - f.top - f.bottom));
  const int lowest = a.top + a.height - f.bottom - b.height;
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires.
  b.y = std::clamp(b.y, a.top + f.top, std::max(a.top + f.top, lowest));
  return b;
}

std::vector<int> fitColumnWidths(std::vector<int> widths, int available, int minWidth) {
  long long total = 0;
  for (int w : widths) total += std::max(w, 0);
  if (available <= 0 || total <= available) return widths;
  for (int& w : widths) {
    if (w <= 0) continue;
    w = std::max(minWidth, static_cast<int>(static_cast<long long>(w) * available / total));
  }
  return widths;
}

FirstBounds initialWindowBounds(const Settings& s) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return initialWindowBounds(s, WorkArea{}, 96);
  const QRect r = screen->availableGeometry();
  // Qt's window geometry is in device-independent pixels, like the work
  // area; the extra dots beyond the scaling Qt already applies still grow
  // the default size.
  const int dpi = static_cast<int>(screen->logicalDotsPerInchX());
  return initialWindowBounds(s, WorkArea{r.x(), r.y(), r.width(), r.height()}, dpi);
}

}  // namespace app
