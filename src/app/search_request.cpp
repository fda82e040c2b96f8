// A search from the search bar: the history, the options, the background
// task and its completion in the result table.
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringListModel>
#include <QTableView>
#include <exception>

#include "app/app_context.h"
#include "app/main_window.h"
#include "app/result_model.h"
#include "app/search_texts.h"
#include "store/store.h"

namespace app {

using Clock = std::chrono::steady_clock;

QString MainWindow::queryText() const {
  return queryCombo ? queryCombo->currentText().trimmed() : QString();
}

// Replacing the strings of the history model can change the text in the box, so the query is put
// back at the end. queryCombo is used unchecked: without it queryText() is empty and doSearch()
// returns before coming here.
void MainWindow::pushHistory(const QString& query) {
  auto& history = ctx_.settings.History;
  history = pushedHistory(history, query.toStdString());
  ctx_.saveSettings();
  QStringList items;
  for (const auto& h : history) items << QString::fromStdString(h);
  historyModel->setStringList(items);
  queryCombo->setEditText(query);
}

store::SearchOpts MainWindow::currentOpts() const {
  store::SearchOpts o;
  o.Limit = kSearchLimit;
  o.PathPrefix = scopePrefix();
  // A missing combo box is passed on as row -1, the same value Qt gives for no selection.
  o.Scope = scopeForRow(fieldCombo ? fieldCombo->currentIndex() : -1);
  o.Mode = modeForRow(modeCombo ? modeCombo->currentIndex() : -1);
  return o;
}

void MainWindow::doSearch() {
  const QString query = queryText();
  if (query.isEmpty() || searchBusy) return;
  pushHistory(query);
  setWindowTitle(query + QStringLiteral(" - Tarnwick"));
  if (!ctx_.store) {
    // The index could not be reopened after a reset.
    setStatus(QStringLiteral("搜索出错：索引库未打开，请重新启动程序"));
    return;
  }
  // The options are read from the widgets here, since the task must not touch widgets from its own
  // thread.
  const store::SearchOpts opts = currentOpts();
  searchBusy = true;
  const auto start = Clock::now();
  setStatus(QStringLiteral("正在搜索…"));

  QPointer<MainWindow> guard(this);
  ctx_.searchTask = std::jthread([store = ctx_.store, q = query.toStdString(), opts, start,
                                  guard] {
    // Starts out as an error only because a result needs some value before the try block assigns
    // the real one.
    common::Result<store::SearchResult> r = std::unexpected(common::Error{});
    // An exception that left the thread's function would terminate the program, so it is turned
    // into an ordinary search error.
    try {
      r = store::SearchWithTopUp(*store, q, opts);
    } catch (const std::exception& e) {
      r = common::fail(std::string("search panic: ") + e.what());
    }
    postToWindow([guard, r = std::move(r), start, limit = opts.Limit]() mutable {
      // The window may be gone by the time this runs; the guard is then null and the result is
      // dropped.
      if (guard) guard->finishSearch(std::move(r), start, limit);
    });
  });
}

void MainWindow::finishSearch(common::Result<store::SearchResult> result, Clock::time_point start,
                              int limit) {
  // Cleared on success and failure alike; otherwise doSearch() would refuse every later query.
  searchBusy = false;
  if (!result) {
    setStatus(QStringLiteral("搜索出错：") + QString::fromStdString(result.error().message));
    return;
  }
  const size_t n = result->hits.size();
  resultModel->setHits(std::move(result->hits));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  setStatus(searchDoneText(n, limit, seconds, result->added));
  if (n > 0) {
    // Making row 0 current previews it (onSelectRow is bound to the change).
    resultTable->setCurrentIndex(resultModel->index(0, 0));
    return;
  }
  // With no hits there is no row to make current, so nothing would replace the preview of an
  // earlier search; it is emptied by hand and the label says that nothing matched.
  gridPane->hide();
  previewEdit->show();
  previewEdit->clear();
  MainWindow::setLabelTextRaw(matchLabel, QString());
  MainWindow::setLabelTextRaw(previewLabel, QStringLiteral("（没有找到匹配的文件）"));
}

}  // namespace app
