#include "app/app_context.h"

#include <QFileDialog>
#include <QSystemTrayIcon>

#include "app/actions/desktop.h"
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
      openUrl(openWithDesktop),
      chooseFolder([](QWidget* parent, const QString& title) {
        return QFileDialog::getExistingDirectory(parent, title);
      }),
      revealFile([this](const QUrl& file, const QUrl& folder) {
        revealWithDesktop(file, folder, openUrl);
      }),
      chooseSaveFile([](QWidget* parent, const QString& title, const QString& name,
                        const QString& filter) {
        // Qt's dialog leaves the process's current folder as it was.
        return QFileDialog::getSaveFileName(parent, title, name, filter);
      }),
      trayAvailable([] { return QSystemTrayIcon::isSystemTrayAvailable(); }) {}

store::LogFn AppContext::storeLogf() const {
  const IndexLog* log = &indexLog;
  return [log](const std::string& line) { log->writeLine(line); };
}

std::string exeDir() { return platform::dataDir(); }

}  // namespace app
