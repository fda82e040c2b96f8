// Where the main window first appears: the saved placement, corrected to
// the current screen, or a default size centred on it.
#pragma once

#include <vector>

#include "app/shell/settings.h"

namespace app {

struct WorkArea {
  int left = 0, top = 0, width = 0, height = 0;
};

struct FirstBounds {
  int x = 0, y = 0, width = 1240, height = 800;
  bool saved = false;      // WinW and WinH were both at least 1
  bool maximised = false;  // WinMax, only with saved bounds
};

// From the settings, the primary screen's work area and its dots per inch
// (below 1: 96). A window saved on a monitor that is gone, above the work
// area, or larger than it, still comes back fully visible.
FirstBounds initialWindowBounds(const Settings& s, WorkArea area, int dpi);

// The same for the primary screen of the running application.
FirstBounds initialWindowBounds(const Settings& s);

// The window's frame around its client area, in the same pixels.
struct FrameMargins {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The client bounds in b, shrunk where they must be and moved down or up,
// so that the whole frame, title bar included, lies inside the work area
// from top to bottom and is no wider than it: a title bar above the top
// edge could never be reached to move or close the window. Horizontal
// placement is left as initialWindowBounds chose it.
FirstBounds keepFrameInArea(FirstBounds b, FrameMargins frame, WorkArea a);

// Saved column widths made to fit the table's visible width: unchanged
// when they fit, else scaled down together (none below minWidth), so that
// the last column is not pushed past the right edge of a smaller window.
std::vector<int> fitColumnWidths(std::vector<int> widths, int available, int minWidth = 40);

}  // namespace app
