/*
 * Runs a folder watcher on its own thread and turns its raw events into batches for a handler.
 * Other threads leave wanted roots and exclude rules under mu_ and wake the watcher; loop picks
 * them up through applyRoots, then waits for events no longer than the debouncer's next due time.
 * Changed paths pass the filters before they are debounced, while overflow and limit events go to
 * the handler in the same turn. The destructor ends the thread before the members it uses go.
 */
#include "store/indexing/watch.h"

#include <algorithm>

#include "extract/text.h"
#include "platform/paths.h"

namespace store {

using common::Result;

void Debouncer::add(const std::string& path, Clock::time_point now) {
  if (last_.empty()) since_ = now;
  last_[path] = now;
  newest_ = now;
}

std::vector<std::string> Debouncer::take(Clock::time_point now) {
  std::vector<std::string> out;
  if (last_.empty()) return out;
  // With settle 2 s and maxWait 10 s, let a change at 0 s and b every second up to 9 s. At 10 s
  // the set is not quiet, but the wait is over, so a goes out and b, 1 s old, stays. When the
  // whole set is quiet, no path is newer than newest_, so the loop empties it.
  if (now - newest_ < settle_ && now - since_ < maxWait_) return out;
  for (auto it = last_.begin(); it != last_.end();) {
    if (now - it->second >= settle_) {
      out.push_back(it->first);
      it = last_.erase(it);
    } else {
      ++it;
    }
  }
  if (!out.empty()) since_ = now;  // the paths still waiting start a new wait
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<Debouncer::Clock::time_point> Debouncer::nextDue() const {
  if (last_.empty()) return std::nullopt;
  // Has to agree with take: a wait that is over yields nothing until some path settles. Without
  // the oldest path as a floor, the due time would lie in the past and the loop would spin on zero
  // timeouts.
  auto oldest = Clock::time_point::max();
  for (const auto& [p, t] : last_) oldest = std::min(oldest, t);
  // Quiet everywhere, or the wait is over and at least one path has settled.
  return std::min(newest_ + settle_, std::max(since_ + maxWait_, oldest + settle_));
}

Result<std::unique_ptr<ChangeWatch>> ChangeWatch::Start(WatchConfig cfg, Handler onBatch) {
  // The watcher needs its filter before the ChangeWatch exists, so the filter looks through this
  // shared slot and refuses folders until it is filled.
  auto holder = std::make_shared<ChangeWatch*>(nullptr);
  // The filter runs on the watch thread and reads the exclude list it holds.
  platform::FolderFilter filter = [holder](const std::string& dir) {
    return *holder && (*holder)->enterFolder(dir);
  };
  auto w = cfg.makeWatcher ? cfg.makeWatcher(filter) : platform::makeFolderWatcher(filter);
  if (!w) return common::wrap("watch: ", w.error());
  std::unique_ptr<ChangeWatch> cw(new ChangeWatch(std::move(cfg), std::move(onBatch), std::move(*w)));
  *holder = cw.get();
  cw->exclude_ = cw->cfg_.exclude;
  cw->threadExclude_ = cw->cfg_.exclude;
  // Started last, because the thread reads threadExclude_ without a lock.
  cw->thread_ = std::jthread([self = cw.get()](std::stop_token stop) { self->loop(stop); });
  return cw;
}

ChangeWatch::~ChangeWatch() {
  thread_.request_stop();
  // Without the wake the thread could sit in wait for up to 60 s before seeing the stop.
  watcher_->wake();
  if (thread_.joinable()) thread_.join();
}

void ChangeWatch::setRoots(std::vector<std::string> roots) {
  {
    std::lock_guard lock(mu_);
    wantedRoots_ = std::move(roots);
    ++asked_;
  }
  watcher_->wake();
}

void ChangeWatch::setExclude(ExcludeList exclude) {
  {
    std::lock_guard lock(mu_);
    exclude_ = std::move(exclude);
  }
  watcher_->wake();
}

bool ChangeWatch::waitApplied(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  return applied_.wait_for(lock, timeout, [&] { return done_ == asked_; });
}

std::vector<std::string> ChangeWatch::watchedRoots() {
  std::lock_guard lock(mu_);
  return {watched_.begin(), watched_.end()};
}

bool ChangeWatch::ignored(const std::string& path) const {
  for (const auto& i : cfg_.ignore) {
    if (platform::pathExcluded(path, {i})) return true;
    // Its companions: index.db-wal, index.db.lock, settings.json.tmp.
    if (path.size() > i.size() && path.compare(0, i.size(), i) == 0 &&
        (path[i.size()] == '-' || path[i.size()] == '.')) {
      return true;
    }
  }
  return false;
}

bool ChangeWatch::enterFolder(const std::string& dir) {
  if (platform::skipDir(dir) || ignored(dir)) return false;
  return !(threadExclude_ && isExcluded(dir, *threadExclude_));
}

// Files the scan would not take never make work: other extensions, Office
// lock files, excluded or ignored places. Sizes are checked when applied,
// as a file may shrink back under the limit.
bool ChangeWatch::wanted(const platform::WatchEvent& e) {
  if (ignored(e.path)) return false;
  if (threadExclude_ && isExcluded(e.path, *threadExclude_)) return false;
  if (e.folder) return !platform::skipDir(e.path);
  if (platform::baseName(e.path).starts_with("~$")) return false;
  return extract::isSupportedExt(extract::formatExt(e.path));
}

void ChangeWatch::applyRoots() {
  std::optional<std::vector<std::string>> asked;
  uint64_t upTo;
  {
    std::lock_guard lock(mu_);
    threadExclude_ = exclude_;
    // Here nullopt means no new roots were asked for, so roots_ stays. asked_ is read under the
    // same lock, so done_ cannot count a call whose roots were not taken.
    asked = std::exchange(wantedRoots_, std::nullopt);
    upTo = asked_;
  }
  if (asked) roots_ = std::move(*asked);
  std::set<std::string> want;
  for (const auto& r : roots_) want.insert(platform::cleanPath(r));
  std::set<std::string> now;
  {
    std::lock_guard lock(mu_);
    now = watched_;
  }
  for (const auto& r : now) {
    if (!want.count(r)) {
      watcher_->removeRoot(r);
      now.erase(r);
    }
  }
  for (const auto& r : want) {
    // A root that fails stays out of watched_, yet the request still counts as applied; the next
    // applyRoots tries it again.
    if (!now.count(r) && watcher_->addRoot(r)) now.insert(r);
  }
  std::lock_guard lock(mu_);
  watched_ = std::move(now);
  done_ = upTo;
  applied_.notify_all();
}

void ChangeWatch::loop(std::stop_token stop) {
  using Clock = Debouncer::Clock;
  Debouncer pending(cfg_.settle, cfg_.maxWait);
  uint64_t seen = 0;
  while (!stop.stop_requested()) {
    bool rootsAsked;
    {
      std::lock_guard lock(mu_);
      rootsAsked = asked_ != seen || exclude_ != threadExclude_;
      seen = asked_;
    }
    if (rootsAsked) applyRoots();

    auto timeout = std::chrono::milliseconds(60000);
    if (auto due = pending.nextDue()) {
      // Rounded up, as a wait cut short of the due time would find nothing to take and go round
      // again.
      timeout = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()),
                           std::chrono::milliseconds(0), timeout);
    }
    ChangeBatch batch;
    const auto events = watcher_->wait(timeout);
    const auto now = Clock::now();
    for (const auto& e : events) {
      switch (e.kind) {
        case platform::WatchEvent::Kind::Changed:
          if (wanted(e)) pending.add(e.path, now);
          break;
        case platform::WatchEvent::Kind::Overflow:
          batch.rescan.push_back(e.path);
          break;
        case platform::WatchEvent::Kind::Limited:
          batch.limited.push_back(e.path);
          break;
      }
    }
    if (!batch.rescan.empty() || !batch.limited.empty()) onBatch_(std::move(batch));
    ChangeBatch settled;
    settled.paths = pending.take(now);
    if (!settled.paths.empty()) onBatch_(std::move(settled));
  }
}

}  // namespace store
