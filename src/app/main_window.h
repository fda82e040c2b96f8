// The main window `mainWin`: search bar, result table, preview pane, status
// row and menu bar. Everything here runs on the window's thread; other
// threads post work with postToWindow.
#pragma once

#include <QMainWindow>
#include <QRect>
#include <QString>
#include <QUrl>
#include <functional>
#include <string>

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
class QStandardItemModel;
class QStringListModel;
class QTableView;
class QWidget;

namespace app {

struct AppContext;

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
  QStandardItemModel* emptyResultModel = nullptr;  // the four columns before any search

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

  AppContext& ctx_;
};

// Runs fn on the window's thread, after the events already posted.
void postToWindow(std::function<void()> fn);

// The first `limit` code points of text, with "…" appended when cut.
QString cutStatusText(const QString& text, int limit = 62);

}  // namespace app
