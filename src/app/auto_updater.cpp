// The automatic updater: a first run shortly after start, a run every five
// minutes, and a run whenever a new drive appears.
#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "app/app_context.h"
#include "app/main_window.h"
#include "app/startup_hooks.h"

namespace app {
namespace {

using Clock = std::chrono::steady_clock;

// Sleeps until t unless stop is requested first; false when stopped.
bool sleepUntil(std::stop_token stop, Clock::time_point t) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  cv.wait_until(lock, stop, t, [] { return false; });
  return !stop.stop_requested();
}

// Runs fn on the window's thread when the window exists then.
void postToCurrentWindow(AppContext& ctx, std::function<void(MainWindow&)> fn) {
  postToWindow([&ctx, fn = std::move(fn)] {
    if (ctx.quitting.load()) return;
    if (MainWindow* w = ctx.window.load()) fn(*w);
  });
}

}  // namespace

std::jthread startAutoWatcher(AppContext& ctx, UpdaterTiming timing) {
  ctx.knownDrives = ctx.listDrives();
  return std::jthread([&ctx, timing](std::stop_token stop) {
    if (!sleepUntil(stop, Clock::now() + timing.first)) return;
    postToCurrentWindow(ctx, [](MainWindow& w) {
      if (w.ctx().settings.AutoIndex) w.startIndex(true, true);
    });
    auto nextDrives = Clock::now() + timing.drives;
    auto nextPeriod = Clock::now() + timing.period;
    for (;;) {
      if (!sleepUntil(stop, std::min(nextDrives, nextPeriod))) return;
      const auto now = Clock::now();
      if (now >= nextDrives) {
        nextDrives += timing.drives;
        // The drive list is taken here, away from the window; whether the
        // scope list is open and what is new is decided on the window's thread.
        postToCurrentWindow(ctx, [drives = ctx.listDrives()](MainWindow& w) {
          w.checkNewDrives(drives);
        });
      }
      if (now >= nextPeriod) {
        nextPeriod += timing.period;
        postToCurrentWindow(ctx, [](MainWindow& w) { w.periodicIndex(); });
      }
    }
  });
}

}  // namespace app
