// The roots of the controller's runs, and the first run of a custom folder.
#include <QMessageBox>

#include "app/app_context.h"
#include "app/prefs/preferences.h"
#include "app/runs/index_controller.h"
#include "app/shell/roots.h"
#include "platform/paths.h"

namespace app {

std::vector<std::string> IndexController::hotRoots() const {
  return app::hotRoots(ctx_.listPriorityRoots(), prefs_.settings().CustomDirs);
}

std::vector<std::string> IndexController::collectRoots() const {
  return app::collectRoots(ctx_.listPriorityRoots(), prefs_.settings().CustomDirs,
                           ctx_.listDrives());
}

void IndexController::askToIndexNewFolder(const QString& path) {
  refreshWatchedRoots();
  // A run would skip the folder without a word: say why instead of offering it.
  for (const auto& ex : prefs_.settings().ExcludedDirs) {
    if (!platform::pathExcluded(path.toStdString(), {ex})) continue;
    QMessageBox::information(
        boxOwner_, QStringLiteral("已添加"),
        QStringLiteral("已添加：") + path +
            QStringLiteral("\n这个文件夹在排除名单里（") + QString::fromStdString(ex) +
            QStringLiteral("），不会被索引。\n要索引它，请先在「设置 → 排除文件夹」里删掉这一项。"));
    return;
  }
  const auto answer = QMessageBox::question(
      boxOwner_, QStringLiteral("已添加"),
      QStringLiteral("已添加：") + path + QStringLiteral("\n现在开始索引这个文件夹吗？"),
      QMessageBox::Yes | QMessageBox::No);
  if (answer == QMessageBox::Yes) startIndex(RunKind::Manual, path.toStdString());
}

}  // namespace app
