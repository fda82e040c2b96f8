/*
 * Keeps an index up to date while files change, until a signal asks it to stop. Three threads of
 * control meet in State: the watcher's callback collects changed paths and roots to rescan, a
 * signal thread sets stop, and run takes what has gathered and applies it to the store. Start must
 * come before run, and changes reported in between wait in State. Everything is handed over under
 * one mutex, with a condition variable to wake run.
 */
#include "cli/index_watch.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "store/indexing/watch.h"

namespace cli {

using Clock = std::chrono::steady_clock;

// mu guards the sets and both flags. The sets merge repeated reports: a file changed ten times
// before run takes the batch is indexed once.
struct IndexWatch::State {
  std::mutex mu;
  std::condition_variable cv;
  std::set<std::string> paths;
  std::set<std::string> rescan;
  std::set<std::string> limited;  // roots not wholly watched: run again periodically
  bool stop = false;
  bool ending = false;  // the object is going: the signal thread ends
  sigset_t signals{};
  std::jthread signalThread;
  std::unique_ptr<store::ChangeWatch> watch;
};

namespace {

// Roots not wholly watched are brought up to date this often.
constexpr auto kLimitedPeriod = std::chrono::minutes(5);

void printStats(const char* what, const store::IndexStats& c) {
  std::printf("%s: added %lld, updated %lld, removed %lld, failed %lld\n", what,
              static_cast<long long>(c.Added), static_cast<long long>(c.Updated),
              static_cast<long long>(c.Removed), static_cast<long long>(c.Failed));
  // Flushed at once, since output to a pipe or file is buffered and the _Exit on a second signal
  // would lose it.
  std::fflush(stdout);
}

}  // namespace

common::Result<std::unique_ptr<IndexWatch>> IndexWatch::Start(const store::IndexOptions& opts,
                                                              std::vector<std::string> ignore) {
  auto st = std::make_shared<State>();
  sigemptyset(&st->signals);
  sigaddset(&st->signals, SIGINT);
  sigaddset(&st->signals, SIGTERM);
  // sigwait needs these signals blocked, and new threads inherit the mask. Blocking must therefore
  // come before any thread starts, or a signal could reach one with it unblocked and end the
  // process.
  if (pthread_sigmask(SIG_BLOCK, &st->signals, nullptr) != 0) {
    return common::fail("cannot take over SIGINT and SIGTERM");
  }
  // The thread gets a plain pointer: a shared_ptr held by a thread that State itself owns would
  // keep State alive forever.
  st->signalThread = std::jthread([st = st.get()] {
    for (;;) {
      int sig = 0;
      if (sigwait(&st->signals, &sig) != 0) return;
      std::lock_guard lock(st->mu);
      if (st->ending) return;
      if (st->stop) {
        // A second signal while a batch is still being written: its
        // transaction is dropped whole, the index stays consistent.
        std::fputs("fsearch-cli: stopped\n", stderr);
        // Leaves without running destructors or waiting for the batch. 130 is the shell's usual
        // status for an end by SIGINT, 128 + 2.
        std::_Exit(130);
      }
      st->stop = true;
      st->cv.notify_all();
    }
  });
  store::WatchConfig cfg;
  cfg.exclude = opts.Exclude;
  cfg.ignore = std::move(ignore);
  auto w = store::ChangeWatch::Start(std::move(cfg), [st = st.get()](store::ChangeBatch b) {
    std::lock_guard lock(st->mu);
    st->paths.insert(b.paths.begin(), b.paths.end());
    st->rescan.insert(b.rescan.begin(), b.rescan.end());
    for (const auto& r : b.limited) {
      // insert reports true the first time a root is seen, so the warning appears once per root.
      if (st->limited.insert(r).second) {
        std::fprintf(stderr,
                     "fsearch-cli: the system allows no more folder watches; some folders under %s "
                     "are not watched and are brought up to date every 5 minutes instead\n",
                     r.c_str());
      }
    }
    st->cv.notify_all();
  });
  // Built before w is checked: on failure its destructor ends the signal thread, which would
  // otherwise stay in sigwait while State's destructor waits to join it.
  std::unique_ptr<IndexWatch> self(new IndexWatch(st));
  if (!w) return std::unexpected(w.error());
  st->watch = std::move(*w);
  st->watch->setRoots(opts.Roots);
  return self;
}

IndexWatch::~IndexWatch() {
  st_->watch.reset();  // no more batches
  {
    std::lock_guard lock(st_->mu);
    st_->ending = true;
  }
  pthread_kill(st_->signalThread.native_handle(), SIGTERM);  // ends its wait
  st_->signalThread.join();
}

int IndexWatch::run(store::Store& s, const store::IndexOptions& opts) {
  State& st = *st_;
  std::fprintf(stderr, "fsearch-cli: watching for changes; press Ctrl-C to stop\n");
  auto nextLimitedRun = Clock::now() + kLimitedPeriod;
  for (;;) {
    std::set<std::string> paths, rescan;
    {
      std::unique_lock lock(st.mu);
      // Wakes for a stop, for new work, or at the deadline even when nothing was reported, so that
      // limited roots get their turn.
      st.cv.wait_until(lock, nextLimitedRun, [&] {
        return st.stop || !st.paths.empty() || !st.rescan.empty();
      });
      if (st.stop) break;
      if (Clock::now() >= nextLimitedRun) {
        nextLimitedRun = Clock::now() + kLimitedPeriod;
        st.rescan.insert(st.limited.begin(), st.limited.end());
      }
      // The work is taken out under the lock but applied without it, so the callback and the
      // signal thread are not held up by a long index run.
      paths.swap(st.paths);
      rescan.swap(st.rescan);
    }
    store::IndexOptions o = opts;
    o.Progress = nullptr;
    if (!rescan.empty()) {
      // Events were lost, or folders are not watched: a run of those roots.
      o.Roots.assign(rescan.begin(), rescan.end());
      auto out = s.IndexRoots(o);
      if (out.error) std::fprintf(stderr, "fsearch-cli: %s\n", out.error->message.c_str());
      printStats("rescanned", out.stats);
    }
    if (!paths.empty()) {
      auto out = s.IndexPaths({paths.begin(), paths.end()}, o);
      if (out.error) {
        std::fprintf(stderr, "fsearch-cli: %s\n", out.error->message.c_str());
        // Tried again a little later (another run holding the index, say).
        std::unique_lock lock(st.mu);
        // Merged with whatever arrived meanwhile. New changes do not shorten the pause, as its
        // condition looks at stop alone.
        st.paths.insert(paths.begin(), paths.end());
        st.cv.wait_for(lock, std::chrono::seconds(5), [&] { return st.stop; });
      }
      printStats("updated", out.stats);
    }
  }
  std::fprintf(stderr, "fsearch-cli: stopped\n");
  return 0;
}

}  // namespace cli
