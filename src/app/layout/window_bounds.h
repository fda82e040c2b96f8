// Where the main window first appears: the saved placement, corrected to
// the current screen, or a default size centred on it.
#pragma once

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

}  // namespace app
