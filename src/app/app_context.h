// The process-wide state of the application, created by the entry and
// handed to the window. The window's thread owns the settings and the flags
// that are not atomic; other threads read only the atomics and the store.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "app/logs.h"
#include "app/settings.h"
#include "store/store.h"

namespace app {

class MainWindow;

struct AppContext {
  explicit AppContext(std::string dataFolder);

  bool startedInBackground = false;
  std::string dataDir;       // exeDir(): every data file lives here
  std::string settingsPath;  // dataDir + "/settings.json"
  std::string indexPath;     // dataDir + "/index.db"
  Settings settings;         // window's thread only, once the window exists
  std::unique_ptr<store::Store> store;
  IndexLog indexLog;
  bool autoStartOn = false;  // remembered at start (autostart entry present)

  // Set once the main window exists, cleared when it is destroyed.
  std::atomic<MainWindow*> window{nullptr};
  std::atomic<bool> columnsApplied{false};
  std::atomic<bool> quitting{false};

  // Saves the settings record; failures are dropped.
  void saveSettings() const;
  // The store's log callback: lines go to the index log.
  store::LogFn storeLogf() const;
};

// The data folder (see platform::dataDir).
std::string exeDir();

}  // namespace app
