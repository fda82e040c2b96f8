#include "app/app_context.h"

#include "platform/data_dir.h"

namespace app {

AppContext::AppContext(std::string dataFolder)
    : dataDir(std::move(dataFolder)),
      settingsPath(dataDir + "/settings.json"),
      indexPath(dataDir + "/index.db"),
      indexLog(dataDir + "/" + kIndexLogName) {}

void AppContext::saveSettings() const { (void)app::saveSettings(settingsPath, settings); }

store::LogFn AppContext::storeLogf() const {
  const IndexLog* log = &indexLog;
  return [log](const std::string& line) { log->writeLine(line); };
}

std::string exeDir() { return platform::dataDir(); }

}  // namespace app
