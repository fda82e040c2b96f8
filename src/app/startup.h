// The program's entry and its start-up sequence.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"

namespace app {

struct AppContext;
class MainWindow;

// True when any argument after the program name is exactly "/background".
bool hasBackgroundSwitch(const std::vector<std::string>& args);

// The status text the window starts with, from the store's count.
QString firstStatusText(const common::Result<int64_t>& count, size_t customDirs);

// Finishing steps posted to the window's thread once it exists:
// A restores placement and columns, ticks the size menu, creates the tray;
// B sets the icon, the first drop-down entries and the side label.
void startupStepA(MainWindow& w);
void startupStepB(MainWindow& w);

// The whole program: returns the process's exit status.
int runMain(int argc, char** argv);

}  // namespace app
