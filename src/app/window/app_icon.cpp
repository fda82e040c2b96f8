#include "app/window/app_icon.h"

// The icon lives in a static library, whose resource object the linker
// would drop unless it is referenced: without this the window and the tray
// had no icon at all (an empty square in the tray).
static void initAppResources() { Q_INIT_RESOURCE(app); }

namespace app {

QIcon appIconCached() {
  static const QIcon icon = [] {
    initAppResources();
    QIcon i;
    // Every size tray hosts and title bars ask for, so none is scaled.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
      i.addFile(QStringLiteral(":/app/tarnwick-%1.png").arg(size), QSize(size, size));
    }
    return i;
  }();
  return icon;
}

}  // namespace app
