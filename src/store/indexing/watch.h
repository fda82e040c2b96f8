// Watching the index roots for changes: the system's folder watcher, the
// scan's skip and exclude rules, and a debounce that hands out each changed
// path once it has settled. The batches go to the caller, which applies
// them with Store::IndexPaths (or a run, for roots whose events were lost).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/error.h"
#include "platform/folder_watcher.h"
#include "store/indexing/run_settings.h"

namespace store {

// Changed paths, each handed out once no event has come for it for settle.
// Paths are handed out together when the whole set has been quiet for
// settle, so that a burst (an archive being unpacked) makes one batch; a
// set that never goes quiet still gives out its settled paths after maxWait.
class Debouncer {
 public:
  using Clock = std::chrono::steady_clock;
  Debouncer(Clock::duration settle, Clock::duration maxWait) : settle_(settle), maxWait_(maxWait) {}

  void add(const std::string& path, Clock::time_point now);
  // The paths due now, taken out, in path order.
  std::vector<std::string> take(Clock::time_point now);
  // When take may next give something; nothing while empty.
  std::optional<Clock::time_point> nextDue() const;
  bool empty() const { return last_.empty(); }

 private:
  const Clock::duration settle_, maxWait_;
  std::unordered_map<std::string, Clock::time_point> last_;  // latest event per path
  Clock::time_point newest_{};  // latest event of all
  Clock::time_point since_{};   // when the oldest waiting path came
};

struct ChangeBatch {
  std::vector<std::string> paths;    // settled changes: for Store::IndexPaths
  std::vector<std::string> rescan;   // roots whose events were lost: for a run
  std::vector<std::string> limited;  // roots not wholly watched (each told once)
};

struct WatchConfig {
  std::chrono::milliseconds settle{2000};
  std::chrono::milliseconds maxWait{10000};
  ExcludeList exclude;               // null: none
  // The program's own files (the index, the settings, the logs): changes to
  // them, to what lies under them and to their companions (index.db-wal,
  // index.db.lock, settings.json.tmp) never make work.
  std::vector<std::string> ignore;
  // The system's watcher when empty; tests put a scripted one here.
  std::function<common::Result<std::unique_ptr<platform::FolderWatcher>>(platform::FolderFilter)>
      makeWatcher;
};

class ChangeWatch {
 public:
  // Called on the watch's own thread; it should hand the batch on quickly
  // (events pile up in the system meanwhile).
  using Handler = std::function<void(ChangeBatch)>;

  static common::Result<std::unique_ptr<ChangeWatch>> Start(WatchConfig cfg, Handler onBatch);
  // Stops the thread; what has not settled yet is dropped.
  ~ChangeWatch();
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;

  // The folders to watch from now on: new ones are added, missing ones let
  // go; ones that cannot be watched now are tried again at the next call.
  void setRoots(std::vector<std::string> roots);
  void setExclude(ExcludeList exclude);
  // The roots being watched, once the last setRoots has been applied
  // (tests wait on it).
  bool waitApplied(std::chrono::milliseconds timeout);
  std::vector<std::string> watchedRoots();

 private:
  ChangeWatch(WatchConfig cfg, Handler onBatch, std::unique_ptr<platform::FolderWatcher> w)
      : cfg_(std::move(cfg)), onBatch_(std::move(onBatch)), watcher_(std::move(w)) {}
  void loop(std::stop_token stop);
  void applyRoots();
  bool enterFolder(const std::string& dir);
  bool ignored(const std::string& path) const;
  bool wanted(const platform::WatchEvent& e);

  WatchConfig cfg_;
  Handler onBatch_;
  std::unique_ptr<platform::FolderWatcher> watcher_;  // used on the thread only (and wake)

  std::mutex mu_;
  std::condition_variable applied_;
  std::optional<std::vector<std::string>> wantedRoots_;  // set by setRoots, taken by the thread
  ExcludeList exclude_;                                // guarded by mu_
  std::set<std::string> watched_;                      // guarded by mu_
  uint64_t asked_ = 0, done_ = 0;                       // setRoots calls made and applied

  ExcludeList threadExclude_;  // the thread's snapshot
  std::vector<std::string> roots_;  // the thread's wanted roots
  std::jthread thread_;  // last: ends before the rest goes
};

}  // namespace store
