/*
 * Derives the data file paths from one folder and fills the replaceable hooks with their
 * production functions.
 */
#include "app/app_context.h"

#include <QSystemTrayIcon>

#include "app/actions/desktop.h"
#include "app/actions/file_dialogs.h"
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
      chooseFolder(chooseFolderDialog),
      revealFile([this](const QUrl& file, const QUrl& folder) {
        // Reads openUrl at call time through this, so a hook replaced later also serves the
        // fallback.
        revealWithDesktop(file, folder, openUrl);
      }),
      chooseSaveFile(chooseSaveFileDialog),
      trayAvailable([] { return QSystemTrayIcon::isSystemTrayAvailable(); }) {}

store::LogFn AppContext::storeLogf() const {
  // The callback keeps a plain pointer to indexLog and must not outlive this context.
  const IndexLog* log = &indexLog;
  return [log](const std::string& line) { log->writeLine(line); };
}

std::string exeDir() { return platform::dataDir(); }

}  // namespace app
