/*
 * Builds the main window and joins its parts. The constructor creates the controllers, widgets and
 * helpers, and wire() then connects them, so the parts talk through signals and small callbacks
 * that meet here. A search takes its text and options from the bar and filters, and its outcome
 * goes on to the results, the preview and the status row. Index runs, recognition and damage
 * recovery share one StoreHandle, which the window refers to but does not own. The destructor ends
 * the background work in a fixed order before the child objects go.
 */
#include "app/window/main_window.h"

#include <QAction>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "app/actions/result_actions.h"
#include "app/app_context.h"
#include "app/filters/range_filters.h"
#include "app/filters/scope_filter.h"
#include "app/filters/type_filter.h"
#include "app/layout/layout_memory.h"
#include "app/prefs/preference_commands.h"
#include "app/prefs/preferences.h"
#include "app/preview/preview_pane.h"
#include "app/runs/damage_recovery.h"
#include "app/runs/index_controller.h"
#include "app/runs/recognition_lane.h"
#include "app/runs/search_controller.h"
#include "app/runs/store_handle.h"
#include "app/shell/search_texts.h"
#include "app/window/result_model.h"
#include "app/tray/window_life.h"
#include "app/window/result_view.h"
#include "app/window/search_bar.h"
#include "app/window/status_row.h"
#include "app/window/widgets.h"
#include "app/window/window_actions.h"
#include "app/window/window_commands.h"
#include "app/window/window_font.h"

namespace app {

namespace {

// What an earlier session left to recognise waits until the window has
// settled and the first update has had its turn.
constexpr int kRecognitionDelayMs = 15000;

}  // namespace

MainWindow::MainWindow(AppContext& ctx, StoreHandle& stores, const QString& firstStatus,
                       QRect bounds)
    : ctx_(ctx), stores_(stores) {
  setObjectName(QStringLiteral("mainWin"));
  setWindowTitle(QStringLiteral("Tarnwick"));
  setFont(windowFont());
  setMinimumSize(980, 620);
  // An accepted close deletes the window, so it has to live on the heap. Once WindowLife's handler
  // is attached, a close is accepted only when the program is quitting.
  setAttribute(Qt::WA_DeleteOnClose);

  // Made first because most of the parts below take a reference to it.
  prefs_ = new Preferences(ctx_.settings, ctx_.settingsPath, this);
  prefs_->setRunSettings(ctx_.runSettings);
  prefs_->setStore(&stores_);
  search_ = new SearchController(stores_, this);
  // The callbacks look up searchBar_ and scope_ when they are called, not now. Both are created
  // further down, so none of the callbacks may run before then.
  index_ = new IndexController(
      ctx_, stores_, *prefs_,
      {.anyListOpen = [this] { return searchBar_->anyListOpen() || scope_->anyListOpen(); },
       .rangeListOpen = [this] { return scope_->rangeListOpen(); },
       .searchBusy = [this] { return search_->busy(); }},
      this);

  // Every folder dialog opens where the last file dialog was left.
  auto chooseFolder = [this](QWidget* parent, const QString& title) {
    // The remembered folder goes in as the starting place, and the choice passes through
    // rememberDialogChoice on its way back to the caller.
    return prefs_->rememberDialogChoice(ctx_.chooseFolder(parent, title, prefs_->dialogFolder()));
  };
  scope_ = new ScopeFilter(*prefs_, ctx_.listDrives,
                           [this, chooseFolder](const QString& title) { return chooseFolder(this, title); });
  types_ = new TypeFilter(*prefs_);
  ranges_ = new RangeFilters(*prefs_);
  searchBar_ = new SearchBar(scope_, types_, ranges_);
  searchBar_->setHistory(prefs_->history());
  results_ = new ResultView(search_->model());
  preview_ = new PreviewPane;
  // The store is asked for through the handle at each call instead of being kept, since the handle
  // can replace it.
  preview_->setContentSource([this] { return stores_.get(); });
  statusRow_ = new StatusRow(firstStatus);

  auto* central = new QWidget(this);
  auto* main = new QVBoxLayout(central);  // the toolkit's default margins and spacing
  setCentralWidget(central);
  auto* splitter = named(new QSplitter(Qt::Horizontal, central), "splitter");
  splitter->addWidget(results_);
  splitter->addWidget(preview_);
  main->addWidget(searchBar_);
  main->addWidget(splitter, 1);
  main->addWidget(statusRow_);

  actions_ = new WindowActions(menuBar(), prefs_->settings().AutoIndex, prefs_->settings().RecogniseText, this);
  commands_ = new WindowCommands(ctx_, this);
  resultActions_ = new ResultActions(ctx_, *prefs_, this, this);
  // The actions are given by position, so their order must match what PreferenceCommands expects.
  prefCommands_ = new PreferenceCommands(
      *prefs_, {actions_->size32, actions_->size64, actions_->size128, actions_->autoIndex, actions_->recognise},
      chooseFolder, this);
  life_ = new WindowLife(ctx_, *prefs_, this, this);
  layout_ = new LayoutMemory(
      *prefs_, this,
      {.widths = [this] { return results_->columnWidths(); },
       .apply = [this](const std::vector<int>& w) { results_->applyColumnWidths(w); },
       .sort = [this](int column, Qt::SortOrder order) { results_->applySort(column, order); }},
      ctx_.quitting, this);
  // Busy means an index run or a search. The recognition lane below gets the same test.
  recovery_ = new DamageRecovery(
      ctx_, stores_, [this] { return index_->busy() || search_->busy(); }, this, this);
  recognition_ = new RecognitionLane(stores_, *prefs_, {.busy = [this] { return index_->busy() || search_->busy(); }},
                                     this);
  // Has to follow the creation of every part, because connect takes the pointers as they are at
  // this moment.
  wire();

  setGeometry(bounds);
  // Typing at start goes to the search box.
  searchBar_->focusQuery();
  // Started in the background, the window stays hidden until showMainWindow is called, for example
  // by a click on the tray icon.
  if (!ctx_.startedInBackground) show();
}

MainWindow::~MainWindow() {
  // A page being recognised is given up; what was recognised is kept.
  recognition_->stop();
  // The program ending stops a run at once (it keeps what it has read);
  // the index is closed after it has committed.
  index_->join();
  // Only the end of the program closes the store. If the window goes for another reason, the
  // handle is left as it is for its owner.
  if (ctx_.quitting.load()) stores_.close();
  search_->join();
}

// Called once, at the end of the constructor; a second call would double the connections and run
// each handler twice. Handlers written as lambdas read the query, the options and the current hit
// when the signal arrives, so they see the choices of that moment.
void MainWindow::wire() {
  // Searching.
  connect(searchBar_, &SearchBar::searchRequested, this,
          [this] { search_->doSearch(searchBar_->queryText(), currentOpts()); });
  // pushHistory returns the list that the search bar then shows. For the query "report" the title
  // becomes "report - Tarnwick".
  connect(search_, &SearchController::accepted, this, [this](const QString& query) {
    searchBar_->showHistory(prefs_->pushHistory(query), query);
    setWindowTitle(query + QStringLiteral(" - Tarnwick"));
    searchBar_->focusQuery();  // the next query can be typed at once
  });
  connect(search_, &SearchController::status, this, &MainWindow::setStatus);

  // The preview follows the current result row, with the query as typed now.
  connect(results_, &ResultView::currentHitChanged, this, [this](const store::Hit* hit) {
    preview_->onSelectRow(hit, searchBar_->queryText(), searchBar_->mode());
  });
  connect(search_, &SearchController::finished, this, [this](int count) {
    if (count > 0) {
      results_->selectFirst();
    } else {
      // With no hits there is no row to select, so the preview is told directly.
      preview_->showNoResults();
    }
  });

  // Index runs.
  auto refresh = [this] { index_->startIndex(RunKind::Manual, scope_->scopePrefix()); };
  // The button and the menu entry share one handler, which limits the run to the scope chosen at
  // the time. The run after a rebuild gives no such prefix.
  connect(searchBar_, &SearchBar::refreshRequested, this, refresh);
  connect(actions_->refreshIndex, &QAction::triggered, this, refresh);
  connect(actions_->autoIndex, &QAction::triggered, this,
          [this](bool on) { index_->setAutoIndex(on); });
  connect(actions_->resetIndex, &QAction::triggered, this, [this] { index_->resetAll(); });
  connect(index_, &IndexController::status, this, &MainWindow::setStatus);
  connect(index_, &IndexController::progress, statusRow_, &StatusRow::setProgress);
  connect(index_, &IndexController::runFinished, this, &MainWindow::refreshCountLbl);
  connect(index_, &IndexController::drivesChanged, scope_, &ScopeFilter::refreshRangeModel);
  // resetChoices covers only the scope and the search bar, so the type and range filters are reset
  // here as well.
  connect(index_, &IndexController::resetChoices, this, [this] {
    scope_->refreshRangeModel();
    resetChoices();
    types_->reset();  // the reset emptied TypeNames
    ranges_->reset();  // and the date and size choices
  });
  auto emptied = [this] {
    search_->clearResults();
    preview_->clear();
    // The zero is written here because refreshCountLbl, which refreshStatusIdle calls next, leaves
    // the label alone when the count is zero.
    statusRow_->setIndexedCount(0);
    refreshStatusIdle();
  };
  connect(index_, &IndexController::indexReset, this, emptied);

  // Recognition of scanned pages and images: after each run, and a while
  // after start for what an earlier session left.
  connect(index_, &IndexController::runFinished, recognition_, &RecognitionLane::start);
  // A replaced store ends the recognition that was working with the old one; the next finished run
  // starts it again.
  connect(&stores_, &StoreHandle::replaced, recognition_, &RecognitionLane::stop);
  connect(actions_->recognise, &QAction::triggered, recognition_, &RecognitionLane::setEnabled);
  connect(prefCommands_, &PreferenceCommands::defaultsRestored, recognition_, &RecognitionLane::start);
  connect(recognition_, &RecognitionLane::status, this, &MainWindow::setStatus);
  // The lane is the timer's context object, so a window destroyed within these 15 seconds takes
  // the pending call with it.
  QTimer::singleShot(kRecognitionDelayMs, recognition_, &RecognitionLane::start);

  // Damage met after opening: the offer to rebuild, then a full run.
  connect(index_, &IndexController::failed, recovery_, &DamageRecovery::report);
  connect(search_, &SearchController::failed, recovery_, &DamageRecovery::report);
  connect(recovery_, &DamageRecovery::status, this, &MainWindow::setStatus);
  // The old hits, preview and count are cleared before the new run starts, since they describe the
  // index that was replaced.
  connect(recovery_, &DamageRecovery::rebuilt, this, [this, emptied] {
    emptied();
    index_->startIndex(RunKind::Manual);
  });
  connect(scope_, &ScopeFilter::customFolderAdded, this, [this](const QString& path) {
    // The idle text includes the number of custom folders, which has just changed.
    refreshStatusIdle();
    index_->askToIndexNewFolder(path);
  });

  // What can be done with the hits.
  connect(results_, &ResultView::openRequested, resultActions_,
          [this] { resultActions_->openSelectedFile(results_->currentHit()); });
  connect(results_, &ResultView::revealRequested, resultActions_,
          [this] { resultActions_->revealSelected(results_->currentHit()); });
  connect(actions_->exportResults, &QAction::triggered, resultActions_,
          [this] { resultActions_->exportResults(results_->shownHits()); });
  connect(resultActions_, &ResultActions::status, this, &MainWindow::setStatus);

  // The window's own commands.
  connect(actions_->openDataDir, &QAction::triggered, commands_, &WindowCommands::openDataDir);
  connect(actions_->indexLog, &QAction::triggered, commands_, &WindowCommands::openIndexLog);
  connect(actions_->help, &QAction::triggered, commands_, &WindowCommands::showHelp);
  connect(actions_->about, &QAction::triggered, commands_, &WindowCommands::showAbout);
  // The same way out as the tray's own entry. Calling close() here instead would only hide or
  // minimise the window, because the quitting flag would not be set.
  connect(actions_->exit, &QAction::triggered, life_, &WindowLife::exitApp);

  // Preferences, the tray and the layout.
  connect(actions_->excludeFolders, &QAction::triggered, prefCommands_,
          &PreferenceCommands::showExcludeDialog);
  connect(actions_->size32, &QAction::triggered, prefCommands_, [this] { prefCommands_->setMaxFileMB(32); });
  connect(actions_->size64, &QAction::triggered, prefCommands_, [this] { prefCommands_->setMaxFileMB(64); });
  connect(actions_->size128, &QAction::triggered, prefCommands_, [this] { prefCommands_->setMaxFileMB(128); });
  connect(actions_->resetDefaults, &QAction::triggered, prefCommands_,
          &PreferenceCommands::resetDefaults);
  connect(prefCommands_, &PreferenceCommands::status, this, &MainWindow::setStatus);
  connect(life_, &WindowLife::status, this, &MainWindow::setStatus);
  // Both objects live in the same thread, so the slot runs inside the emit. WindowLife relies on
  // that: it hides or minimises the window right after, and the layout has to be captured before.
  connect(life_, &WindowLife::captureLayout, layout_, &LayoutMemory::captureAll);
  connect(results_, &ResultView::sortChanged, layout_, &LayoutMemory::rememberSort);
  // The table goes back to the search's order at once; widths wait for the next start.
  connect(prefCommands_, &PreferenceCommands::defaultsRestored, layout_, &LayoutMemory::applySort);
  connect(life_, &WindowLife::shown, searchBar_, [this] { searchBar_->focusQuery(); });
}

void MainWindow::restoreLayout() {
  layout_->applyPlacement(ctx_.firstBounds, ctx_.startedInBackground);
  layout_->applyColumnWidths();
  layout_->applySort();
}

void MainWindow::startLayoutWatchers() { layout_->start(); }

void MainWindow::refreshSizeChecks() { prefCommands_->refreshSizeChecks(); }

// Without the closing handler a close would go straight through and delete the window, so the two
// calls belong together.
void MainWindow::setupTray() {
  life_->setupTray();
  life_->attachClosingHandler();
}

void MainWindow::saveLayout() { layout_->captureAll(); }

void MainWindow::showMainWindow() { life_->showMainWindow(); }

// Collects the choices of all the filters into one value, made afresh for each search. applyTo
// writes the date and size limits into the same options, so they need no lines of their own.
store::SearchOpts MainWindow::currentOpts() const {
  store::SearchOpts o;
  o.Limit = store::kSearchLimit;
  o.PathPrefix = scope_->scopePrefix();
  o.Exts = types_->exts();
  ranges_->applyTo(o);
  o.Scope = scope_->field();
  o.Mode = searchBar_->mode();
  o.WithContent = false;  // the preview loads the one text it shows
  return o;
}

void MainWindow::setStatus(const QString& text) {
  // The text is captured by reference, so keepingSelection has to run the function before it
  // returns.
  searchBar_->keepingSelection([&] { statusRow_->setStatus(text); });
}

void MainWindow::refreshCountLbl() {
  const auto& store = stores_.get();
  if (!store) return;
  auto n = store->Count();
  // No store, a failed count and an empty index all leave the label with its last value; a caller
  // that needs zero shown must set it itself.
  if (!n || *n <= 0) return;
  statusRow_->setIndexedCount(*n);
}

void MainWindow::refreshStatusIdle() {
  const auto& store = stores_.get();
  // A missing store becomes a failed result, so idleStatusText gets one kind of value for both a
  // missing store and a count that went wrong.
  auto n = store ? store->Count() : common::Result<int64_t>(common::fail("no store"));
  setStatus(idleStatusText(n, prefs_->settings().CustomDirs.size(), scope_->scopePrefix()));
  refreshCountLbl();
}

// Leaves the type and range filters alone; the handler of IndexController::resetChoices in wire()
// resets those itself.
void MainWindow::resetChoices() {
  scope_->reset();
  searchBar_->resetChoices();
}

}  // namespace app
