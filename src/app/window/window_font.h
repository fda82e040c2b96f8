// The font of the window and its dialogs.
#pragma once

#include <QFont>

namespace app {

// "Microsoft YaHei" 9 pt where it is installed; else the first installed of
// Noto Sans CJK SC and WenQuanYi Micro Hei; else any font of the system
// that has Simplified Chinese, so that Chinese never shows as boxes.
QFont windowFont();

}  // namespace app
