// The embedded icon set: fourteen 24×24 PNGs under :/icons/, decoded once.
#pragma once

#include <QPixmap>
#include <string>

namespace app {

// The named icon, or a null pixmap when it cannot be read or decoded
// (failures are not cached, so a later call tries again). Window's thread only.
QPixmap iconBitmap(const std::string& name);

// The icon of a type group: 1 sheet … 6 code, anything else alltypes.
QPixmap typeBadge(int group);

// The icon of a fieldCombo row: 1 tag, 2 doclines, anything else grid.
QPixmap scopeBadge(int row);

}  // namespace app
