#include "app/app_context.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QSystemTrayIcon>

#include "app/runs/root_sources.h"
#include "platform/data_dir.h"

namespace app {

AppContext::AppContext(std::string dataFolder)
    : dataDir(std::move(dataFolder)),
      settingsPath(dataDir + "/settings.json"),
      indexPath(dataDir + "/index.db"),
      indexLog(dataDir + "/" + kIndexLogName),
      listDrives(machineDrives),
      listPriorityRoots(machinePriorityRoots),
      openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      chooseFolder([](QWidget* parent, const QString& title) {
        return QFileDialog::getExistingDirectory(parent, title);
      }),
      trayAvailable([] { return QSystemTrayIcon::isSystemTrayAvailable(); }) {}

void AppContext::joinTasks() {
  if (indexTask.joinable()) indexTask.join();
  if (searchTask.joinable()) searchTask.join();
}

store::LogFn AppContext::storeLogf() const {
  const IndexLog* log = &indexLog;
  return [log](const std::string& line) { log->writeLine(line); };
}

std::string exeDir() { return platform::dataDir(); }

}  // namespace app
