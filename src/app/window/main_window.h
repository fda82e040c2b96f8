// The main window `mainWin`: builds the panes and controllers, owns them,
// and holds every connection between them. Only start-up includes this.
#pragma once

#include <QMainWindow>
#include <QRect>
#include <QString>

#include "store/records.h"

namespace app {

struct AppContext;
class Preferences;
class SearchBar;
class ScopeFilter;
class TypeFilter;
class RangeFilters;
class ResultView;
class PreviewPane;
class StatusRow;
class WindowActions;
class WindowCommands;
class ResultActions;
class IndexController;
class SearchController;
class PreferenceCommands;
class WindowLife;
class LayoutMemory;
class StoreHandle;
class DamageRecovery;
class RecognitionLane;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the window over the index in stores with its first status text
  // and bounds; hidden when the program was started with /background, else shown.
  MainWindow(AppContext& ctx, StoreHandle& stores, const QString& firstStatus, QRect bounds);
  // Waits for the index run and the search in flight; when the program is
  // ending the store is closed first, so that a run fails fast.
  ~MainWindow() override;

  IndexController& indexController() { return *index_; }

 public slots:
  // The status line; keeps the search box's selection while the user types.
  void setStatus(const QString& text);
  // "已索引 %d 个文件" beside the progress bar; left as it was when the count fails.
  void refreshCountLbl();
  // The idle status text: the count, the custom folders and the scope.
  void refreshStatusIdle();
  // Every drop-down back to its first entry.
  void resetChoices();

  // Start-up and exit, forwarded to the parts that carry them out.
  void restoreLayout();      // saved placement, column widths and sort
  void startLayoutWatchers();
  void refreshSizeChecks();
  void setupTray();          // the tray icon and the closing handler
  void saveLayout();
  // Shows, raises and activates the window, with the focus in the search box.
  void showMainWindow();

 private:
  void wire();
  store::SearchOpts currentOpts() const;

  AppContext& ctx_;
  StoreHandle& stores_;
  Preferences* prefs_;
  IndexController* index_;
  SearchController* search_;
  ScopeFilter* scope_;
  TypeFilter* types_;
  RangeFilters* ranges_;
  SearchBar* searchBar_;
  ResultView* results_;
  PreviewPane* preview_;
  StatusRow* statusRow_;
  WindowActions* actions_;
  WindowCommands* commands_;
  ResultActions* resultActions_;
  PreferenceCommands* prefCommands_;
  WindowLife* life_;
  LayoutMemory* layout_;
  DamageRecovery* recovery_;
  RecognitionLane* recognition_;
};

}  // namespace app
