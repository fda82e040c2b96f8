// Index runs started from the window: the roots, the run task, throttled
// progress, the end report, the reset of the index, and the automatic
// updater that starts runs on its own. Lives on the window's thread.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/run_report.h"
#include "store/store.h"
#include "store/indexing/watch.h"

class QWidget;

namespace app {

struct AppContext;
class Preferences;
class StoreHandle;
struct ActiveRun;

// What a run covers and how it is told. A manual run is the user's (every
// root, or the scope given); the automatic ones are the updater's: the hot
// roots, or every root.
enum class RunKind { Manual, AutoHot, AutoFull };

// The automatic updater's periods.
struct UpdaterTiming {
  std::chrono::milliseconds first{6000};     // the first run after start
  std::chrono::milliseconds drives{20000};   // the check for new drives
  std::chrono::milliseconds period{300000};  // the regular run
};

class IndexController : public QObject {
  Q_OBJECT

 public:
  // What the controller asks of the window without knowing its panes.
  struct Hooks {
    std::function<bool()> anyListOpen;    // a drop-down list is showing: reports wait
    std::function<bool()> rangeListOpen;  // the folder list is showing: drive checks wait
    std::function<bool()> searchBusy;     // a search is using the store
  };

  // Boxes are owned by boxOwner, which also owns this object.
  IndexController(AppContext& ctx, StoreHandle& stores, Preferences& prefs, Hooks hooks,
                  QWidget* boxOwner);
  // Waits for the run or update in flight.
  ~IndexController() override;

  // Starts a run unless one is going. A manual run covers scope when it is
  // set, else every root.
  void startIndex(RunKind kind, const std::string& scope = {});
  // Waits for the run or update in flight (the store closed first makes it short).
  void join();
  // Empties the index and forgets the custom folders, after asking.
  void resetAll();
  // Turns the automatic updates on or off; on starts a run at once.
  void setAutoIndex(bool on);
  // Offers to index a custom folder that was just added.
  void askToIndexNewFolder(const QString& path);

  // The automatic updater: a first run shortly after start, a run every
  // five minutes, and a run whenever a new drive appears. Stopped when this
  // object goes away.
  void startAutoUpdates(UpdaterTiming timing = {});
  // A drive check of the updater, on the window's thread.
  void checkNewDrives(const std::vector<std::string>& drives);
  // The five-minute update: a hot run, or a full one when the last is old.
  void periodicIndex();

  // Watching the hot roots, so that a saved file is searchable within
  // seconds; on with the automatic updates. Changes that come during a run
  // are applied after it.
  void startWatching(std::chrono::milliseconds settle = std::chrono::milliseconds(2000));
  void stopWatching();
  bool watching() const { return watch_ != nullptr; }
  // The watched roots are in place (tests wait on it before changing files).
  bool watchReady(std::chrono::milliseconds timeout) const {
    return watch_ && watch_->waitApplied(timeout);
  }
  size_t queuedChanges() const { return queuedPaths_.size(); }
  // The hot roots may have changed (a folder added or appeared): watch them.
  void refreshWatchedRoots();
  // Applies settled changes now, or after the run that is going.
  void onChanges(store::ChangeBatch batch);

  std::vector<std::string> hotRoots() const;
  std::vector<std::string> collectRoots() const;

  bool busy() const { return busy_; }
  int lastPostpones() const { return lastPostpones_; }
  void setPostponeMs(int ms) { postponeMs_ = ms; }  // tests shorten it
  const std::vector<std::string>& knownDrives() const { return knownDrives_; }

 signals:
  void status(const QString& text);
  void progress(int percent);
  // A run ended and the index count may have changed.
  void runFinished();
  // The drive list changed: the folder list should show it.
  void drivesChanged();
  // A reset forgot the folders and types: choices go back to their defaults.
  void resetChoices();
  // The index was emptied and reopened.
  void indexReset();
  // A run or an update ended with this error.
  void failed(const common::Error& error);

 private:
  void finishRun(std::shared_ptr<ActiveRun> run, store::RunOutcome outcome);
  void abortRun();
  // The queued changes, unless a run or an update is going.
  void applyQueuedChanges();
  void finishChanges(std::vector<std::string> paths, store::RunOutcome outcome);

  AppContext& ctx_;
  StoreHandle& stores_;
  Preferences& prefs_;
  Hooks hooks_;
  QWidget* boxOwner_;
  bool busy_ = false;
  bool everFullRun_ = false;  // lastFullRun_ is valid
  std::chrono::steady_clock::time_point lastFullRun_{};
  int postponeMs_ = kPostponeMs;
  int lastPostpones_ = 0;  // of the last end report shown
  // The drive roots the updater saw last; compared and replaced on the window's thread.
  std::vector<std::string> knownDrives_;
  // Changed paths waiting for the run or update in progress to end.
  std::vector<std::string> queuedPaths_;
  bool rescanQueued_ = false;   // events were lost: a run of the hot roots
  bool limitTold_ = false;      // the watch limit is logged once
  std::unique_ptr<store::ChangeWatch> watch_;
  // The one index run or update that may be going.
  std::jthread task_;
  // Last: stopped and joined before anything it posts to goes away.
  std::jthread updater_;
};

}  // namespace app
