// The roots of the window's runs and the adding of a custom folder.
#include <QComboBox>
#include <QMessageBox>

#include "app/app_context.h"
#include "app/main_window.h"
#include "app/roots.h"

namespace app {

std::vector<std::string> MainWindow::hotRoots() const {
  return app::hotRoots(ctx_.listPriorityRoots(), ctx_.settings.CustomDirs);
}

std::vector<std::string> MainWindow::collectRoots() const {
  return app::collectRoots(ctx_.listPriorityRoots(), ctx_.settings.CustomDirs,
                           ctx_.listDrives());
}

std::vector<std::string> MainWindow::effectiveRoots() const {
  const std::string scope = scopePrefix();
  // A scope replaces the whole list, so custom folders and drives outside it are left out.
  if (!scope.empty()) return {scope};
  return collectRoots();
}

void MainWindow::pickCustomFolder() {
  const QString chosen = chooseFolder(QStringLiteral("选择要索引的文件夹"));
  if (chosen.isEmpty()) return;
  const std::string path = chosen.toStdString();
  auto& dirs = ctx_.settings.CustomDirs;
  if (customDirKnown(dirs, path)) {
    QMessageBox::information(this, QStringLiteral("提示"),
                             QStringLiteral("这个文件夹已经添加过了。"));
    return;
  }
  // dirs refers to the live settings, so collectRoots() and the index computed below both count
  // the new folder at once.
  dirs.push_back(path);
  ctx_.saveSettings();

  refreshRangeModel();
  // Raised around the selection change made by code, so it can be told from a choice by the user.
  scopeEventMuted = true;
  // Needs the refreshed model, which holds the new row. With two drives and the folder as third
  // custom one the index is 5, the last row when a single entry precedes the drives.
  dirCombo->setCurrentIndex(static_cast<int>(driveRoots.size() + dirs.size()));
  scopeEventMuted = false;
  refreshStatusIdle();

  const auto answer = QMessageBox::question(
      this, QStringLiteral("已添加"),
      QStringLiteral("已添加：") + chosen + QStringLiteral("\n现在开始索引这个文件夹吗？"),
      QMessageBox::Yes | QMessageBox::No);
  if (answer == QMessageBox::Yes) startIndex(false, false);
}

}  // namespace app
