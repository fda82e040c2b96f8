// The program icon, shipped in the resources.
#pragma once

#include <QIcon>

namespace app {

// Loaded once; null when the resources hold no icon.
QIcon appIconCached();

}  // namespace app
