// The roots of the controller's runs, and the first run of a custom folder.
#include <QMessageBox>

#include "app/app_context.h"
#include "app/prefs/preferences.h"
#include "app/runs/index_controller.h"
#include "app/shell/roots.h"

namespace app {

std::vector<std::string> IndexController::hotRoots() const {
  return app::hotRoots(ctx_.listPriorityRoots(), prefs_.settings().CustomDirs);
}

std::vector<std::string> IndexController::collectRoots() const {
  return app::collectRoots(ctx_.listPriorityRoots(), prefs_.settings().CustomDirs,
                           ctx_.listDrives());
}

void IndexController::askToIndexNewFolder(const QString& path) {
  const auto answer = QMessageBox::question(
      boxOwner_, QStringLiteral("已添加"),
      QStringLiteral("已添加：") + path + QStringLiteral("\n现在开始索引这个文件夹吗？"),
      QMessageBox::Yes | QMessageBox::No);
  if (answer == QMessageBox::Yes) startIndex(false, false, path.toStdString());
}

}  // namespace app
