// The process-wide state of the application, created by the entry and
// handed to the window. The window's thread owns the settings; other
// threads read only the atomics. The index itself is held by a StoreHandle.
#pragma once

#include <QString>
#include <QUrl>

class QWidget;
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/layout/window_bounds.h"
#include "app/shell/logs.h"
#include "app/shell/settings.h"
#include "store/indexing/index_run.h"
#include "store/store.h"

namespace app {

struct AppContext {
  explicit AppContext(std::string dataFolder);

  bool startedInBackground = false;
  std::string dataDir;       // exeDir(): every data file lives here
  std::string settingsPath;  // dataDir + "/settings.json"
  std::string indexPath;     // dataDir + "/index.db"
  Settings settings;         // window's thread only, once the window exists
  // The exclude list and the size limit every run reads; kept across resets.
  std::shared_ptr<store::RunSettings> runSettings = std::make_shared<store::RunSettings>();
  IndexLog indexLog;

  // The program is ending: nothing new starts, the window's close goes on.
  std::atomic<bool> quitting{false};
  // The window's first bounds and whether they were saved ones.
  FirstBounds firstBounds;

  // Where the roots of index runs come from: the machine's drives and its
  // existing priority folders. Tests replace both so that nothing of the
  // real machine is indexed.
  std::function<std::vector<std::string>()> listDrives;
  std::function<std::vector<std::string>()> listPriorityRoots;
  // Opens a file or folder with the desktop's associated program, and the
  // folder-browse dialog (the chosen folder, empty when cancelled; it opens
  // in startFolder when that exists). Tests replace both so that nothing is
  // started and no dialog waits.
  std::function<bool(const QUrl&)> openUrl;
  std::function<QString(QWidget* parent, const QString& title, const QString& startFolder)>
      chooseFolder;
  // Shows a file selected in the file manager (folder: what to open when no
  // file manager answers), and the save-file dialog (the chosen path, empty
  // when cancelled). Tests replace both as well.
  std::function<void(const QUrl& file, const QUrl& folder)> revealFile;
  std::function<QString(QWidget* parent, const QString& title, const QString& startFolder,
                        const QString& name, const QString& filter)>
      chooseSaveFile;
  // Whether the desktop has a notification area to hide the window in.
  std::function<bool()> trayAvailable;
  // The extraction of index runs; empty: the real one. Tests replace it.
  store::ExtractFn extractor;

  // The store's log callback: lines go to the index log.
  store::LogFn storeLogf() const;
};

// The data folder (see platform::dataDir).
std::string exeDir();

}  // namespace app
