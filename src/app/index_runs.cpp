// Index runs started from the window: the roots, the run task, throttled
// progress, the end report and the reset of the index.
#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTableView>
#include <QTimer>
#include <exception>

#include "app/app_context.h"
#include "app/main_window.h"
#include "app/result_model.h"
#include "app/roots.h"
#include "common/strfmt.h"

namespace app {

using Clock = std::chrono::steady_clock;

// One run, shared by the run task, its progress callback and its end report.
struct IndexRun {
  std::vector<std::string> roots;
  bool automatic = false;
  // Follows from the state of the index, not from startIndex's full argument.
  bool fullSpeed = false;
  Clock::time_point start;
  ProgressThrottle throttle;
  // How often an open list has put off the end report; it lives here so that the count survives
  // from one finishRun call to the next.
  int postpones = 0;
  bool endLogged = false;
};

namespace {

bool listOpen(const QComboBox* c) { return c && c->view() && c->view()->isVisible(); }

}  // namespace

bool MainWindow::anyComboDropped() const {
  return listOpen(dirCombo) || listOpen(fieldCombo) || listOpen(modeCombo) ||
         listOpen(queryCombo);
}

// Picks the roots, marks the window busy and hands the work to a task. A run started by hand uses
// effectiveRoots and ignores full; an automatic one uses collectRoots when full and hotRoots
// otherwise. It touches widgets, so it has to be called on the window's thread.
void MainWindow::startIndex(bool automatic, bool full) {
  if (indexBusy) return;
  if (!ctx_.store) {
    // The index could not be reopened after a reset: nothing to run on.
    if (!automatic) setStatus(QStringLiteral("索引库未打开，请重新启动程序"));
    return;
  }
  std::vector<std::string> roots;
  if (!automatic) {
    roots = effectiveRoots();
  } else if (full) {
    roots = collectRoots();
    // Taken at the start of the run, and even when collectRoots finds nothing; periodicIndex
    // passes it on to decide whether the next run is full.
    lastFullRun = Clock::now();
    everFullRun = true;
  } else {
    roots = hotRoots();
  }
  if (roots.empty()) {
    if (!automatic) {
      QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("没有可索引的目录。"));
    }
    return;
  }
  auto count = ctx_.store->Count();
  auto run = std::make_shared<IndexRun>();
  run->roots = std::move(roots);
  run->automatic = automatic;
  // A count that fails is treated like a count of 0: both give a full-speed run.
  run->fullSpeed = !count || *count == 0;

  // From here on the task has to end in finishRun or abortRun, which clear the flag; otherwise no
  // later run could start.
  indexBusy = true;
  progressBar->setRange(0, 100);
  progressBar->setValue(0);
  setStatus(startStatusText(run->fullSpeed, automatic));
  run->start = Clock::now();
  ctx_.store->SetLogf(ctx_.storeLogf());
  ctx_.indexLog.writeLine(startLogLine(automatic, run->roots));

  // The progress callback is handed to the task, so it leaves the widgets alone: it offers the
  // numbers to the throttle and posts what comes out. The posted code tests guard first, because
  // the window may be gone by then.
  QPointer<MainWindow> guard(this);
  auto progress = [run, guard](int64_t done, int64_t total, const std::string& path) {
    auto report = run->throttle.offer(done, total, path, Clock::now());
    if (!report) return;
    postToWindow([guard, run, r = std::move(*report)] {
      // A report that arrives while a list is open is dropped, not kept for later.
      if (!guard || guard->anyComboDropped()) return;
      if (!r.scanning) guard->progressBar->setValue(r.percent);
      guard->setStatus(progressStatusText(r, run->fullSpeed, run->automatic));
    });
  };
  const IndexLog* log = &ctx_.indexLog;
  // Assigning to a jthread that still owns the last run's thread joins it first. That wait is
  // short, because indexBusy is cleared only by what that thread posted as its last step. log is a
  // plain pointer, so ctx_ has to outlive the task.
  ctx_.indexTask = std::jthread([store = ctx_.store, run, guard, progress, log,
                                 extractor = ctx_.extractor] {
    // An exception leaving a thread's function ends the program, so both handlers log it and post
    // abortRun. An error returned in the outcome takes the normal way through finishRun.
    try {
      store::RunOutcome out = store->IndexRoots({.roots = run->roots,
                                                 .automatic = run->automatic,
                                                 .fullSpeed = run->fullSpeed,
                                                 .extractor = extractor,
                                                 .progress = progress});
      postToWindow([guard, run, out = std::move(out)]() mutable {
        if (guard) guard->finishRun(run, std::move(out));
      });
    } catch (const std::exception& e) {
      log->indexLogf("索引异常中断：%s", e.what());
      postToWindow([guard, what = std::string(e.what())] {
        if (guard) guard->abortRun(what);
      });
    } catch (...) {
      log->indexLogf("索引异常中断：%s", "unknown fault");
      postToWindow([guard] {
        if (guard) guard->abortRun("unknown fault");
      });
    }
  });
}

// Leaves the error text unused, since the task has already logged it. Unlike finishRun it does not
// wait for an open list.
void MainWindow::abortRun(const std::string&) {
  indexBusy = false;
  progressBar->setValue(0);
  setStatus(QStringLiteral(
      "索引中断：内部错误已记录到 lumbrake-index.log，把这个日志文件发给开发者即可定位"));
}

// Reports the end of a run, waiting while a list is open. indexBusy stays set during the wait, so
// no new run can start. Were kMaxPostpones 2, a list that stays open would put off the first two
// calls, and the third would report anyway.
void MainWindow::finishRun(std::shared_ptr<IndexRun> run, store::RunOutcome outcome) {
  if (anyComboDropped() && run->postpones < kMaxPostpones) {
    ++run->postpones;
    QTimer::singleShot(postponeMs, this, [this, run, outcome]() mutable {
      finishRun(run, std::move(outcome));
    });
    return;
  }
  indexBusy = false;
  lastPostpones = run->postpones;
  progressBar->setValue(0);
  if (!run->endLogged) {
    run->endLogged = true;
    ctx_.indexLog.writeLine(endLogLine(outcome.stats, outcome.error));
  }
  if (outcome.error) {
    setStatus(QStringLiteral("索引出错：") + QString::fromStdString(outcome.error->message));
    return;
  }
  int64_t count = 0;
  if (ctx_.store) {
    if (auto n = ctx_.store->Count()) count = *n;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - run->start).count();
  setStatus(endStatusText(run->automatic, outcome.stats, count, elapsed));
  refreshCountLbl();
}

void MainWindow::checkNewDrives(const std::vector<std::string>& drives) {
  if (listOpen(dirCombo)) return;  // a tick skipped: the known drives stay
  const bool added = hasNewDrive(ctx_.knownDrives, drives);
  // Replaced after the comparison, and also when nothing was added. A drive that is unplugged thus
  // drops out of the known ones and is missing from them when it returns.
  ctx_.knownDrives = drives;
  if (!added) return;
  refreshRangeModel();
  if (ctx_.settings.AutoIndex) {
    setStatus(QStringLiteral("发现新设备，正在自动加入索引…"));
    startIndex(true, true);
  }
}

void MainWindow::periodicIndex() {
  if (!ctx_.settings.AutoIndex) return;
  startIndex(true, periodicRunIsFull(lastFullRun, Clock::now(), everFullRun));
}

void MainWindow::resetAll() {
  // The store is closed and replaced below; a run or a search still using it
  // would fail half-way, so a reset waits until they have ended.
  if (indexBusy || searchBusy) {
    QMessageBox::information(this, QStringLiteral("提示"),
                             indexBusy ? QStringLiteral("正在建立索引，请等索引结束后再重置。")
                                       : QStringLiteral("正在搜索，请等搜索结束后再重置。"));
    return;
  }
  const auto answer = QMessageBox::warning(
      this, QStringLiteral("确认重置"),
      QStringLiteral("将清空索引和已添加的文件夹（不删除你的任何文件），确定吗？"),
      QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  if (answer != QMessageBox::Yes) return;

  // The store is closed and released before its files go. SQLite keeps its write-ahead log and
  // shared memory in the -wal and -shm files, which belong to the old database and must not meet
  // the new one.
  if (ctx_.store) (void)ctx_.store->Close();
  ctx_.store.reset();
  for (const char* suffix : {"", "-wal", "-shm"}) {
    QFile::remove(QString::fromStdString(ctx_.indexPath + suffix));
  }
  ctx_.settings.Roots.clear();
  ctx_.settings.CustomDirs.clear();
  ctx_.settings.TypeNames.clear();
  ctx_.saveSettings();

  refreshTypeBtn();
  refreshRangeModel();
  dirCombo->setCurrentIndex(0);
  fieldCombo->setCurrentIndex(0);
  modeCombo->setCurrentIndex(0);

  auto opened = store::Store::Open(ctx_.indexPath);
  // ctx_.store stays null after a failure, a state startIndex and finishRun both test for.
  if (!opened) {
    QMessageBox::critical(this, QStringLiteral("错误"),
                          QStringLiteral("重建索引库失败：") +
                              QString::fromStdString(opened.error().message));
    return;
  }
  ctx_.store = std::move(*opened);
  // The new store object has to be given the exclusions and the size limit again before the next
  // run.
  ctx_.store->SetExclude(ctx_.settings.ExcludedDirs);
  ctx_.store->SetMaxFileSize(maxFileBytes(ctx_.settings.MaxFileMB));

  resultModel->setHits({});
  gridPane->hide();
  previewEdit->show();
  previewEdit->clear();
  refreshStatusIdle();
}

}  // namespace app
