// Texts of the window's own boxes.
#pragma once

#include <QString>

namespace app {

QString helpText();
QString aboutText();

}  // namespace app
