// The program's entry and its start-up sequence.
#pragma once

#include <QRect>
#include <QString>
#include <string>
#include <vector>

class QMainWindow;

namespace app {

struct AppContext;
class StoreHandle;

// True when any argument after the program name is exactly "/background".
bool hasBackgroundSwitch(const std::vector<std::string>& args);

// Finishing steps run on the window's thread once the event loop runs, B
// 300 ms after A: A restores the saved placement and column widths (from
// then on the column widths are watched), ticks the size menu, creates the
// tray icon and attaches the closing handler; B sets the icon, the first
// drop-down entries and the side label.
void startupStepA(QMainWindow& w);
void startupStepB(QMainWindow& w);

// The main window over ctx and the index in stores, shown unless ctx says
// the program started in the background; it deletes itself when closed.
QMainWindow* buildMainWindow(AppContext& ctx, StoreHandle& stores, const QString& firstStatus,
                             QRect bounds);

// The whole program: returns the process's exit status.
int runMain(int argc, char** argv);

}  // namespace app
