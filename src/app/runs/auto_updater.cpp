// The automatic updater: a first run shortly after start, a run every five
// minutes, and a run whenever a new drive appears.
#include <algorithm>

#include "app/app_context.h"
#include "app/prefs/preferences.h"
#include "app/runs/index_controller.h"
#include "app/runs/post.h"
#include "common/sleep.h"

namespace app {

void IndexController::startAutoUpdates(UpdaterTiming timing) {
  knownDrives_ = ctx_.listDrives();
  if (prefs_.settings().AutoIndex) startWatching();
  AppContext& ctx = ctx_;
  // The thread is joined before this object goes away, so posting to it is
  // safe; nothing is started once the program is ending.
  auto post = [this, &ctx](auto fn) {
    postTo(this, [&ctx, fn = std::move(fn)](IndexController& c) {
      if (!ctx.quitting.load()) fn(c);
    });
  };
  updater_ = std::jthread([&ctx, timing, post](std::stop_token stop) {
    using Clock = std::chrono::steady_clock;
    if (!common::sleepUntil(stop, Clock::now() + timing.first)) return;
    post([](IndexController& c) {
      if (c.prefs_.settings().AutoIndex) c.startIndex(RunKind::AutoFull);
    });
    auto nextDrives = Clock::now() + timing.drives;
    auto nextPeriod = Clock::now() + timing.period;
    for (;;) {
      if (!common::sleepUntil(stop, std::min(nextDrives, nextPeriod))) return;
      const auto now = Clock::now();
      if (now >= nextDrives) {
        nextDrives += timing.drives;
        // The drive list is taken here, away from the window; whether the
        // folder list is open and what is new is decided on the window's thread.
        post([drives = ctx.listDrives()](IndexController& c) { c.checkNewDrives(drives); });
      }
      if (now >= nextPeriod) {
        nextPeriod += timing.period;
        post([](IndexController& c) { c.periodicIndex(); });
      }
    }
  });
}

}  // namespace app
