#include "app/runs/root_sources.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/shell/roots.h"

namespace app {

std::vector<std::string> machineDrives() { return allDrives(); }

std::vector<std::string> machinePriorityRoots() {
  PriorityEnv env = environmentPriorityEnv();
#ifndef _WIN32
  if (!env.home.empty()) {
    for (auto loc : {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
                     QStandardPaths::DownloadLocation}) {
      const QString dir = QStandardPaths::writableLocation(loc);
      // An unset XDG folder may fall back to the home folder itself, which
      // is no user folder: skip it.
      if (dir.isEmpty() || QDir(dir) == QDir(QString::fromStdString(env.home))) continue;
      env.userDirs.push_back(dir.toStdString());
    }
  }
#endif
  return priorityRoots(env, [](const std::string& p) {
    return QFileInfo(QString::fromStdString(p)).isDir();
  });
}

}  // namespace app
