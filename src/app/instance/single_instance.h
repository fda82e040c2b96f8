// One program per data folder. The first start holds a lock file in the
// data folder for its whole life and listens on a local socket named after
// the folder; a later start finds the lock taken, tells the first one to
// show its window (unless it was started in the background) and ends. A
// crash releases the lock with the process, so a socket file it left
// behind is removed by the next first start.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_lock.h"

class QLocalServer;

namespace app {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  struct Claim {
    // Set when this start is the first: keep it alive while the program runs.
    std::unique_ptr<SingleInstance> instance;
    // Set when a running program took over this start's request.
    bool handedOver = false;
  };

  // Claims the data folder, or hands over to the program that holds it.
  // When neither works (the lock file cannot be made, or the holder does
  // not answer), the program runs on its own: neither field is set.
  static Claim claim(const std::string& dataDir, bool background, int answerTimeoutMs = 5000);

  // The socket name for a data folder: the same for every path to it.
  static QString serverName(const std::string& dataDir);

  ~SingleInstance() override;

 signals:
  // A second start asked for the window.
  void showRequested();

 private:
  SingleInstance(platform::FileLock lock, QLocalServer* server);
  void onConnection();

  platform::FileLock lock_;
  QLocalServer* server_;
};

}  // namespace app
