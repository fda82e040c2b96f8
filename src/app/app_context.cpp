#include "app/app_context.h"

#include <memory>
#include <QSystemTrayIcon>

#include "app/actions/desktop.h"
#include "app/actions/file_dialogs.h"
#include "app/runs/root_sources.h"
#include "platform/data_dir.h"

namespace app {
namespace {

// One last-used folder for both dialogs.
std::shared_ptr<FileDialogs> sharedDialogs() {
  static const auto dialogs = std::make_shared<FileDialogs>();
  return dialogs;
}

}  // namespace

AppContext::AppContext(std::string dataFolder)
    : dataDir(std::move(dataFolder)),
      settingsPath(dataDir + "/settings.json"),
      indexPath(dataDir + "/index.db"),
      indexLog(dataDir + "/" + kIndexLogName),
      listDrives(machineDrives),
      listPriorityRoots(machinePriorityRoots),
      openUrl(openWithDesktop),
      chooseFolder([dialogs = sharedDialogs()](QWidget* parent, const QString& title) {
        return dialogs->chooseFolder(parent, title);
      }),
      revealFile([this](const QUrl& file, const QUrl& folder) {
        revealWithDesktop(file, folder, openUrl);
      }),
      chooseSaveFile([dialogs = sharedDialogs()](QWidget* parent, const QString& title,
                                                 const QString& name, const QString& filter) {
        // Qt's dialog leaves the process's current folder as it was.
        return dialogs->chooseSaveFile(parent, title, name, filter);
      }),
      trayAvailable([] { return QSystemTrayIcon::isSystemTrayAvailable(); }) {}

store::LogFn AppContext::storeLogf() const {
  const IndexLog* log = &indexLog;
  return [log](const std::string& line) { log->writeLine(line); };
}

std::string exeDir() { return platform::dataDir(); }

}  // namespace app
