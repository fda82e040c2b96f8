// Start-up calls into modules that live outside the entry: autostart,
// layout memory and the automatic updater.
#pragma once

#include <QRect>
#include <chrono>
#include <stop_token>
#include <thread>

namespace app {

struct AppContext;

// Whether the autostart entry is present; read once at start.
bool autoStartEnabled();

// The window's first bounds (x, y, width, height), computed before it is built.
QRect initialWindowBounds();

// The window and the column watchers; each runs on a thread of its own
// until stop is requested or ctx.quitting is set.
void watchWindowBounds(AppContext& ctx, std::stop_token stop);
void watchColumnWidths(AppContext& ctx, std::stop_token stop);

// The automatic updater's periods.
struct UpdaterTiming {
  std::chrono::milliseconds first{6000};   // the first run after start
  std::chrono::milliseconds drives{20000}; // the check for new drives
  std::chrono::milliseconds period{300000};  // the regular run
};

// Starts the automatic updater; takes its first drive list on the calling
// thread. It runs until stop is requested (the returned thread is joined
// before the application object goes away).
std::jthread startAutoWatcher(AppContext& ctx, UpdaterTiming timing = {});

}  // namespace app
