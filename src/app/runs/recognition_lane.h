// The recognition lane in the window: after an index run, the text of
// scanned pages and images is recognised on a task of its own (each page
// in a child process at the lowest priority), waiting while a run or a
// search uses the index, with its progress in the status line. Lives on
// the window's thread.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "common/error.h"
#include "store/indexing/recognition.h"

class QTimer;

namespace app {

class Preferences;
class StoreHandle;

class RecognitionLane : public QObject {
  Q_OBJECT

 public:
  struct Hooks {
    std::function<bool()> busy;  // a run or a search is using the index: recognition waits
    store::RecogniseFn recognise;  // empty: the engine (tests give their own)
  };

  RecognitionLane(StoreHandle& stores, Preferences& prefs, Hooks hooks, QObject* parent = nullptr);
  // Stops the lane (a page being recognised is given up) and waits for it.
  ~RecognitionLane() override;

  // Starts the lane unless recognition is off, it is going, or there is no
  // index; files already recognised are not looked at again.
  void start();
  // Stops the lane and waits for it; what was recognised is kept.
  void stop();
  // The preference: on starts the lane, off stops it.
  void setEnabled(bool on);
  bool running() const { return running_; }

 signals:
  void status(const QString& text);
  // The lane ended (done, stopped or failed).
  void finished();

 private:
  void showProgress(int turn, int64_t done, int64_t total);
  void done(int turn, const common::Result<store::RecognitionTally>& r);

  StoreHandle& stores_;
  Preferences& prefs_;
  Hooks hooks_;
  QTimer* pauseCheck_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> paused_{false};
  bool running_ = false;
  int turn_ = 0;  // which start the task's posts belong to
  std::chrono::steady_clock::time_point lastShown_{};
  std::jthread task_;
};

}  // namespace app
