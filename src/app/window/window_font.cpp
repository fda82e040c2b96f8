/*
 * Builds the window font as a family list in order of preference, with one Simplified Chinese
 * family as the last resort.
 */
#include "app/window/window_font.h"

#include <QApplication>
#include <QFontDatabase>

namespace app {

QFont windowFont() {
  static const QStringList preferred = {QStringLiteral("Microsoft YaHei"),
                                        QStringLiteral("Noto Sans CJK SC"),
                                        QStringLiteral("WenQuanYi Micro Hei")};
  const QStringList installed = QFontDatabase::families();
  QStringList families;
  for (const QString& f : preferred) {
    // Every installed match is kept in order, so the later ones remain as fallbacks.
    if (installed.contains(f, Qt::CaseInsensitive)) families << f;
  }
  if (families.isEmpty()) {
    const QStringList cjk = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    if (!cjk.isEmpty()) families << cjk.first();
  }
  QFont font = QApplication::font();
  // With no match at all, the application's default family stays.
  if (!families.isEmpty()) font.setFamilies(families);
  font.setPointSize(9);
  return font;
}

}  // namespace app
