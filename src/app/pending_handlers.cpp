// Temporary no-op definitions of handlers the window binds but whose modules
// have not landed yet. Whoever builds a module deletes its lines here and
// defines the function in that module's own file.
#include <QModelIndex>

#include "app/main_window.h"
#include "app/startup_hooks.h"

namespace app {

// Scope and type filters.
void MainWindow::openTypeDialogGuarded() {}
void MainWindow::refreshTypeBtn() {}

// Text preview and grid preview.
void MainWindow::onSelectRow(const QModelIndex&) {}
void MainWindow::jumpMatch(int) {}
void MainWindow::onSheetChanged(int) {}

// Result actions and export.
void MainWindow::openSelectedFile() {}
void MainWindow::revealSelected() {}
void MainWindow::exportResults() {}

// Preferences, tray and autostart.
void MainWindow::showExcludeDialog() {}
void MainWindow::setMaxFileMB(int) {}
void MainWindow::refreshSizeChecks() {}
void MainWindow::resetDefaults() {}
void MainWindow::setupTray() {}
void MainWindow::attachCloseHandler() {}
// Until the tray lands, closing the window ends the program.
void MainWindow::exitApp() { close(); }
bool autoStartEnabled() { return false; }

// Window and column layout memory.
void MainWindow::restorePlacement() {}
void MainWindow::applyColumnWidths() {}
QRect initialWindowBounds() { return QRect(0, 0, 1240, 800); }
void watchWindowBounds(AppContext&, std::stop_token) {}
void watchColumnWidths(AppContext&, std::stop_token) {}

}  // namespace app
