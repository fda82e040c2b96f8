// The program's entry and its start-up sequence.
#pragma once

#include <QRect>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"

class QMainWindow;

namespace app {

struct AppContext;

// True when any argument after the program name is exactly "/background".
bool hasBackgroundSwitch(const std::vector<std::string>& args);

// The status text the window starts with, from the store's count.
QString firstStatusText(const common::Result<int64_t>& count, size_t customDirs);

// Finishing steps posted to the window's thread once it exists:
// A restores the saved placement and column widths, marks the columns as
// applied, ticks the size menu, creates the tray icon and attaches the
// closing handler; B sets the icon, the first drop-down entries and the
// side label.
void startupStepA(QMainWindow& w);
void startupStepB(QMainWindow& w);

// The main window over ctx, shown unless ctx says the program started in
// the background; it deletes itself when closed.
QMainWindow* buildMainWindow(AppContext& ctx, const QString& firstStatus, QRect bounds);

// The whole program: returns the process's exit status.
int runMain(int argc, char** argv);

}  // namespace app
