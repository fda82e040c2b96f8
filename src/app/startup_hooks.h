// Start-up calls into modules that live outside the entry: autostart,
// layout memory and the automatic updater.
#pragma once

#include <QRect>
#include <stop_token>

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

// Starts the automatic updater; takes its first drive list on the calling thread.
void startAutoWatcher(AppContext& ctx);

}  // namespace app
