// The main window `mainWin`: search bar, result table, preview pane, status
// row and menu bar. Everything here runs on the window's thread; other
// threads post work with postToWindow.
#pragma once

#include <QMainWindow>
#include <QRect>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/run_report.h"
#include "store/records.h"
#include "store/store.h"
#include "store/topup.h"

class QAbstractItemModel;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QModelIndex;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStringListModel;
class QTableView;
class QWidget;

namespace app {

struct AppContext;
class ResultModel;
struct IndexRun;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the window with its first status text and bounds; hidden when
  // the program was started with /background, else shown.
  MainWindow(AppContext& ctx, const QString& firstStatus, QRect bounds);
  ~MainWindow() override;

  AppContext& ctx() { return ctx_; }

  // --- Status line (this window's own) ---
  void setStatus(const QString& text);
  void setStatus(const std::string& utf8) { setStatus(QString::fromStdString(utf8)); }
  static void setLabelTextRaw(QLabel* label, const QString& text);
  bool searchHasFocus() const;
  void refreshCountLbl();
  void refreshStatusIdle();

  // --- Commands of this window ---
  void openDataDir();
  void openIndexLog();
  void showHelp();
  void showAbout();
  void toggleAutoIndex();
  // Opens a file or folder with the desktop's associated program; replaced
  // in tests so that nothing is started.
  std::function<bool(const QUrl&)> openUrl;

  // Sets the model of resultTable and binds its current-row change.
  void setResultModel(QAbstractItemModel* model);

  // --- Handlers of the later subsystems; each is bound here and defined
  // in its own module (no-ops in pending_handlers.cpp until then). ---
  void doSearch();                  // search request
  void onScopeChanged(int index);   // scope filter
  void updateScopeIcon();           // scope filter
  void openTypeDialogGuarded();     // type filter
  void refreshRangeModel();         // scope filter: the dirCombo list
  void refreshTypeBtn();            // type filter: typeCombo's text
  std::string scopePrefix() const;  // scope filter: chosen folder, empty for all
  void startIndex(bool automatic, bool full);  // index runs
  void resetAll();                  // index runs
  void onSelectRow(const QModelIndex& current);  // text preview
  void jumpMatch(int step);         // text preview
  void onSheetChanged(int index);   // grid preview
  void openSelectedFile();          // result actions
  void revealSelected();            // result actions
  void exportResults();             // result actions
  void showExcludeDialog();         // preferences
  void setMaxFileMB(int mb);        // preferences
  void refreshSizeChecks();         // preferences
  void resetDefaults();             // preferences
  void setupTray();                 // tray
  void attachCloseHandler();        // tray: closing only hides
  void exitApp();                   // tray
  void restorePlacement();          // layout memory
  void applyColumnWidths();         // layout memory

  // --- Index roots (roots_window.cpp) ---
  std::vector<std::string> hotRoots() const;
  std::vector<std::string> collectRoots() const;
  std::vector<std::string> effectiveRoots() const;
  void pickCustomFolder();
  // The folder-browse dialog: the chosen folder, empty when cancelled.
  // Replaced in tests.
  std::function<QString(const QString& title)> chooseFolder;

  // --- Scope list: what runs and searches need of it (scope_list.cpp) ---
  int scopeIndex() const;
  void updateRangeIcon();
  std::vector<std::string> driveRoots;  // allDrives() at the last refreshRangeModel
  bool scopeEventMuted = false;
  bool customPickPending = false;

  // --- Index runs (index_runs.cpp) ---
  bool anyComboDropped() const;
  // A 20 s drive check of the automatic updater, on the window's thread.
  void checkNewDrives(const std::vector<std::string>& drives);
  // The five-minute update: a hot run, or a full one when the last is old.
  void periodicIndex();
  bool indexBusy = false;
  bool everFullRun = false;  // lastFullRun is valid
  std::chrono::steady_clock::time_point lastFullRun{};
  int postponeMs = kPostponeMs;  // tests shorten it
  int lastPostpones = 0;         // of the last end report shown

  // --- Search request and result list (search_request.cpp) ---
  QString queryText() const;
  void pushHistory(const QString& query);
  store::SearchOpts currentOpts() const;
  bool searchBusy = false;
  ResultModel* resultModel = nullptr;

  // --- Widgets, by their role names (object names are the same) ---
  QWidget* searchBar = nullptr;
  QComboBox* queryCombo = nullptr;
  QPushButton* searchButton = nullptr;
  QComboBox* modeCombo = nullptr;
  QLabel* dirIcon = nullptr;
  QComboBox* dirCombo = nullptr;
  QLabel* fieldIcon = nullptr;
  QComboBox* fieldCombo = nullptr;
  QLabel* typeIcon = nullptr;
  QComboBox* typeCombo = nullptr;
  QPushButton* refreshButton = nullptr;
  QSplitter* splitter = nullptr;
  QWidget* resultPane = nullptr;
  QTableView* resultTable = nullptr;
  QWidget* previewPane = nullptr;
  QLabel* previewLabel = nullptr;
  QPlainTextEdit* previewEdit = nullptr;
  QWidget* gridPane = nullptr;
  QWidget* sheetRow = nullptr;
  QComboBox* sheetCombo = nullptr;
  QTableView* gridTable = nullptr;
  QWidget* matchRow = nullptr;
  QPushButton* prevMatchButton = nullptr;
  QPushButton* nextMatchButton = nullptr;
  QLabel* matchLabel = nullptr;
  QWidget* statusRow = nullptr;
  QLabel* statusLabel = nullptr;
  QProgressBar* progressBar = nullptr;
  QLabel* sideLabel = nullptr;

  // Models the window starts with; later subsystems may replace them.
  QStringListModel* historyModel = nullptr;  // queryCombo's list
  QStringListModel* rangeModel = nullptr;    // dirCombo's list
  QStringListModel* typeSummaryModel = nullptr;  // typeCombo's one item

  // --- Menu items ---
  QMenu* fileMenu = nullptr;
  QMenu* settingsMenu = nullptr;
  QMenu* sizeMenu = nullptr;
  QMenu* helpMenu = nullptr;
  QAction* autoIndexAction = nullptr;
  QAction* size32Action = nullptr;
  QAction* size64Action = nullptr;
  QAction* size128Action = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildSearchBar();
  void buildSplitter(QWidget* central);
  void buildStatusRow(const QString& firstStatus);
  void buildMenus();
  void buildResultContextMenu();
  void finishRun(std::shared_ptr<IndexRun> run, store::RunOutcome outcome);
  void abortRun(const std::string& what);
  void finishSearch(common::Result<store::SearchResult> result,
                    std::chrono::steady_clock::time_point start, int limit);

  AppContext& ctx_;
};

// Runs fn on the window's thread, after the events already posted.
void postToWindow(std::function<void()> fn);

// The first `limit` code points of text, with "…" appended when cut.
QString cutStatusText(const QString& text, int limit = 62);

}  // namespace app
