#include "app/window/app_icon.h"

namespace app {

QIcon appIconCached() {
  static const QIcon icon = [] {
    QIcon i;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
      i.addFile(QStringLiteral(":/app/tarnwick-%1.png").arg(size), QSize(size, size));
    }
    return i;
  }();
  return icon;
}

}  // namespace app
