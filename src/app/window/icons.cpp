/*
 * Turns an icon name, a type group or a scope row into a pixmap from the embedded resources.
 * typeBadge and scopeBadge only choose a name; iconBitmap reads, decodes and caches the picture.
 */
#include "app/window/icons.h"

#include <QFile>
#include <QImage>
#include <iterator>
#include <map>

#include "app/shell/type_groups.h"

// The icon set lives in a static library, whose resource object the linker
// would drop unless it is referenced.
static void initIconResources() { Q_INIT_RESOURCE(icons); }

namespace app {

QPixmap iconBitmap(const std::string& name) {
  // The static's initialiser registers the resources once, on the first call and before any file
  // is opened.
  static const bool resources = (initIconResources(), true);
  (void)resources;
  static std::map<std::string, QPixmap> cache;
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  QFile file(QStringLiteral(":/icons/%1.png").arg(QString::fromStdString(name)));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QImage image;
  if (!image.loadFromData(file.readAll(), "PNG")) return {};
  QPixmap pix = QPixmap::fromImage(image);
  if (pix.isNull()) return {};
  pix.setDevicePixelRatio(1.0);  // drawn for 96 DPI: 24×24 at 100 %
  cache.emplace(name, pix);
  return pix;
}

QPixmap typeBadge(int group) {
  static const char* const kNames[] = {"alltypes", "sheet", "word", "pdf", "slides", "book", "code",
                                       "picture", "archive", "mail"};
  // Ties the number of names to the number of groups but not their order, so a new group needs its
  // name at its own index. Group 3 gives pdf; 0, -1 and 10 give alltypes.
  static_assert(std::size(kNames) == kTypeGroupCount);
  return iconBitmap(group >= 1 && group < kTypeGroupCount ? kNames[group] : kNames[0]);
}

QPixmap scopeBadge(int row) {
  return iconBitmap(row == 1 ? "tag" : row == 2 ? "doclines" : "grid");
}

}  // namespace app
