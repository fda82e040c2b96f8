/*
 * Runs index work on a worker thread and reports it on the window's thread. startIndex() sets
 * busy_, builds callbacks that post back to this object and launches task_; the task ends by
 * posting finishRun() or abortRun(), which clear busy_ and then apply the changes queued
 * meanwhile. The updater's ticks arrive through checkNewDrives() and periodicIndex() and go
 * through startIndex() as well. The code here touches busy_ on the window's thread, so it needs no
 * lock.
 */
#include "app/runs/index_controller.h"

#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include "app/app_context.h"
#include "app/prefs/preferences.h"
#include "app/runs/post.h"
#include "app/runs/store_handle.h"
#include "app/shell/error_texts.h"
#include "app/shell/roots.h"
#include "common/fault_guard.h"
#include "store/indexing/index_run.h"

namespace app {

using Clock = std::chrono::steady_clock;

// One run, shared by the run task, its progress callback and its end report.
struct ActiveRun {
  std::vector<std::string> roots;
  bool automatic = false;
  bool fullSpeed = false;
  Clock::time_point start;
  ProgressThrottle throttle;
  // How often the end report was put off for an open list; finishRun() stops waiting at
  // kMaxPostpones.
  int postpones = 0;
  bool endLogged = false;
  // The window's thread only: what the status line shows now.
  ProgressReport last;
  // Set by a slow-file notice and cleared by one with an empty path; ordinary progress texts
  // include it in between.
  std::optional<SlowFile> slow;
};

IndexController::IndexController(AppContext& ctx, StoreHandle& stores, Preferences& prefs,
                                 Hooks hooks, QWidget* boxOwner)
    : QObject(boxOwner),
      ctx_(ctx),
      stores_(stores),
      prefs_(prefs),
      hooks_(std::move(hooks)),
      boxOwner_(boxOwner) {
  setObjectName(QStringLiteral("indexController"));
}

IndexController::~IndexController() {
  // Assigning an empty jthread requests stop and joins the old one. It goes before the task, so no
  // tick can arrive from it while the run is waited for.
  updater_ = {};  // posts nothing more
  join();
}

void IndexController::join() {
  // A thread that was never started is not joinable, and joining it would throw.
  if (task_.joinable()) task_.join();
}

void IndexController::startIndex(RunKind kind, const std::string& scope) {
  // A start during a run is dropped, not queued; changed files have their own queue.
  if (busy_) return;
  const bool automatic = kind != RunKind::Manual;
  if (!stores_.get()) {
    // The index could not be reopened after a reset: nothing to run on.
    if (!automatic) emit status(QStringLiteral("索引库未打开，请重新启动程序"));
    return;
  }
  std::vector<std::string> roots;
  switch (kind) {
    case RunKind::Manual:
      roots = effectiveRoots(scope, collectRoots());
      break;
    case RunKind::AutoFull:
      roots = collectRoots();
      // The age of a full run counts from its start, whatever its outcome; periodicIndex() chooses
      // the next kind by it.
      lastFullRun_ = Clock::now();
      everFullRun_ = true;
      break;
    case RunKind::AutoHot:
      roots = hotRoots();
      break;
  }
  if (roots.empty()) {
    if (!automatic) {
      QMessageBox::information(boxOwner_, QStringLiteral("提示"),
                               QStringLiteral("没有可索引的目录。"));
    }
    return;
  }
  const std::shared_ptr<store::Store>& store = stores_.get();
  auto count = store->Count();
  auto run = std::make_shared<ActiveRun>();
  run->roots = std::move(roots);
  run->automatic = automatic;
  // A count that fails is treated like an empty index: both run at full speed.
  run->fullSpeed = !count || *count == 0;

  // Set before the signals below, so a slot that calls startIndex() in answer to them returns at
  // once.
  busy_ = true;
  emit progress(0);
  emit status(QString::fromStdString(startStatusText(run->fullSpeed, automatic)));
  run->start = Clock::now();
  store->SetLogf(ctx_.storeLogf());
  ctx_.indexLog.writeLine(startLogLine(automatic, run->roots));

  auto progressFn = [run, self = this](int64_t done, int64_t total, const std::string& path) {
    // The throttle is asked on the calling side, before anything is posted, so a step it holds
    // back costs the window no event.
    auto report = run->throttle.offer(done, total, path, Clock::now());
    if (!report) return;
    postTo(self, [run, r = std::move(*report)](IndexController& c) {
      // Stored even while a list is open, because a later slow-file notice builds its text from
      // it.
      run->last = r;
      if (c.hooks_.anyListOpen()) return;
      // While scanning only the text changes; the bar keeps its value.
      if (!r.scanning) emit c.progress(r.percent);
      emit c.status(QString::fromStdString(progressStatusText(r, run->fullSpeed, run->automatic, run->slow)));
    });
  };
  auto slowFn = [run, self = this](const std::string& path, int seconds) {
    postTo(self, [run, path, seconds](IndexController& c) {
      if (path.empty()) {
        run->slow.reset();
      } else {
        run->slow = SlowFile{path, seconds};
      }
      if (c.hooks_.anyListOpen()) return;
      emit c.status(QString::fromStdString(
          progressStatusText(run->last, run->fullSpeed, run->automatic, run->slow)));
    });
  };
  auto removingFn = [self = this](int64_t done, int64_t total) {
    postTo(self, [done, total](IndexController& c) {
      if (c.hooks_.anyListOpen()) return;
      // Rounds down, so 3 of 8 gives 37; a total of 0 counts as finished and avoids the division
      // by zero.
      emit c.progress(total > 0 ? static_cast<int>(done * 100 / total) : 100);
      emit c.status(QString::fromStdString(removalStatusText(done, total)));
    });
  };
  auto refoldingFn = [self = this](int64_t done, int64_t total) {
    postTo(self, [done, total](IndexController& c) {
      if (c.hooks_.anyListOpen()) return;
      emit c.progress(total > 0 ? static_cast<int>(done * 100 / total) : 100);
      emit c.status(QString::fromStdString(refoldStatusText(done, total)));
    });
  };
  auto mergingFn = [self = this](int64_t mb) {
    postTo(self, [mb](IndexController& c) {
      if (c.hooks_.anyListOpen()) return;
      emit c.progress(100);
      emit c.status(QString::fromStdString(mergeStatusText(mb)));
    });
  };
  const IndexLog* log = &ctx_.indexLog;
  // Capturing store copies the shared_ptr, though it is a reference here, so the store outlives
  // the task even if the handle lets go of it. Assigning to task_ joins the previous thread, which
  // has little left to do since busy_ was false.
  task_ = std::jthread([store, run, self = this, progressFn, removingFn, refoldingFn, mergingFn, slowFn, log,
                        settings = ctx_.runSettings, extractor = ctx_.extractor, stop = &ctx_.quitting] {
    // An error in out ends in abortRun(), while an error carried inside the RunOutcome goes to
    // finishRun(), which explains it to the user.
    auto out = common::guardFaults("index run panic: ", [&]() -> common::Result<store::RunOutcome> {
      return store->IndexRoots({.Roots = run->roots,
                                .Automatic = run->automatic,
                                .FullSpeed = run->fullSpeed,
                                .Settings = settings,
                                .Extractor = extractor,
                                .Progress = progressFn,
                                .Removing = removingFn,
                                .Refolding = refoldingFn,
                                .Merging = mergingFn,
                                .Slow = slowFn,
                                // Another run (the command line, say) holds the index.
                                .WaitForOtherRun = true,
                                .Waiting = [self] {
                                  postTo(self, [](IndexController& c) {
                                    emit c.status(QStringLiteral(
                                        "另一个索引任务正在运行，稍后自动继续"));
                                  });
                                },
                                .Stop = stop});
    });
    if (!out) {
      log->indexLogf("索引异常中断：%s", out.error().message.c_str());
      postTo(self, [](IndexController& c) { c.abortRun(); });
      return;
    }
    postTo(self, [run, out = std::move(*out)](IndexController& c) mutable {
      c.finishRun(run, std::move(out));
    });
  });
}

void IndexController::abortRun() {
  // Cleared first, because queued changes are held back while a run counts as going.
  busy_ = false;
  emit progress(0);
  emit status(QStringLiteral(
      "索引中断：内部错误已记录到 lumbrake-index.log，把这个日志文件发给开发者即可定位"));
  applyQueuedChanges();
}

void IndexController::finishRun(std::shared_ptr<ActiveRun> run, store::RunOutcome outcome) {
  // busy_ stays true while the report waits, so no other run starts and queued changes keep
  // waiting. After kMaxPostpones delays of postponeMs_ each, the report is shown even over an open
  // list.
  if (hooks_.anyListOpen() && run->postpones < kMaxPostpones) {
    ++run->postpones;
    QTimer::singleShot(postponeMs_, this, [this, run, outcome]() mutable {
      finishRun(run, std::move(outcome));
    });
    return;
  }
  busy_ = false;
  lastPostpones_ = run->postpones;
  emit progress(0);
  if (!run->endLogged) {
    run->endLogged = true;
    ctx_.indexLog.writeLine(endLogLine(outcome.stats, outcome.error));
  }
  if (outcome.error) {
    emit status(QStringLiteral("索引出错：") + QString::fromStdString(explainError(*outcome.error)));
    // A failed run emits failed() in place of runFinished(), yet the queued changes are still
    // applied.
    emit failed(*outcome.error);
    applyQueuedChanges();
    return;
  }
  int64_t count = 0;
  // The handle may hold no store, and the count may fail; either way the text shows 0.
  if (const auto& store = stores_.get()) {
    if (auto n = store->Count()) count = *n;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - run->start).count();
  emit status(QString::fromStdString(unreachablePrefix(outcome.unreachable.size()) +
                                     endStatusText(run->automatic, outcome.stats, count, elapsed)));
  // Listeners hear of this run before the queued changes can start more work.
  emit runFinished();
  applyQueuedChanges();
}

void IndexController::setAutoIndex(bool on) {
  prefs_.setAutoIndex(on);
  if (on) {
    startWatching();
  } else {
    stopWatching();
  }
  if (!on) {
    emit status(QStringLiteral("自动更新已关闭 · 需要时点「立即刷新」手动更新"));
  } else {
    emit status(QStringLiteral("自动更新已开启，正在刷新…"));
    // Ignored if a run is already going; that run simply continues.
    startIndex(RunKind::AutoFull);
  }
}

void IndexController::checkNewDrives(const std::vector<std::string>& drives) {
  if (hooks_.rangeListOpen()) return;  // a tick skipped: the known drives stay
  const bool added = hasNewDrive(knownDrives_, drives);
  // Replaced even when a drive only went away. With A and B known, a check that finds only A makes
  // B new again when it returns.
  knownDrives_ = drives;
  if (!added) return;
  emit drivesChanged();
  if (prefs_.settings().AutoIndex) {
    emit status(QStringLiteral("发现新设备，正在自动加入索引…"));
    startIndex(RunKind::AutoFull);
  }
}

void IndexController::periodicIndex() {
  if (!prefs_.settings().AutoIndex) return;
  refreshWatchedRoots();  // folders that appeared since
  // everFullRun_ goes along because lastFullRun_ means nothing before the first full run.
  startIndex(periodicRunIsFull(lastFullRun_, Clock::now(), everFullRun_) ? RunKind::AutoFull
                                                                          : RunKind::AutoHot);
}

void IndexController::resetAll() {
  // The store is closed and replaced below; a run or a search still using it
  // would fail half-way, so a reset waits until they have ended.
  const bool searching = hooks_.searchBusy();
  if (busy_ || searching) {
    QMessageBox::information(boxOwner_, QStringLiteral("提示"),
                             busy_ ? QStringLiteral("正在建立索引，请等索引结束后再重置。")
                                   : QStringLiteral("正在搜索，请等搜索结束后再重置。"));
    return;
  }
  const auto answer = QMessageBox::warning(
      boxOwner_, QStringLiteral("确认重置"),
      QStringLiteral("将清空索引和已添加的文件夹（不删除你的任何文件），确定吗？"),
      QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  if (answer != QMessageBox::Yes) return;

  // Nothing may write into the index being replaced.
  const bool watched = watching();
  stopWatching();
  stores_.drop();
  // SQLite keeps its write-ahead log and shared memory in files beside the database; left behind,
  // they would lie next to the new index and not belong to it.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    QFile::remove(QString::fromStdString(ctx_.indexPath + suffix));
  }
  // Done before the signal and before watching resumes, so both work from the emptied lists.
  prefs_.forgetFoldersAndTypes();
  emit resetChoices();

  auto opened = store::Store::Open(ctx_.indexPath);
  if (!opened) {
    stores_.replace(nullptr);  // every use checks
    QMessageBox::critical(boxOwner_, QStringLiteral("错误"),
                          QStringLiteral("重建索引库失败：") +
                              QString::fromStdString(explainError(opened.error())));
    return;
  }
  stores_.replace(std::move(*opened));  // the preferences give it their limits
  if (watched && prefs_.settings().AutoIndex) startWatching();  // the custom folders are gone
  // No run is started here: the index stays empty until a listener, the user or the updater starts
  // one.
  emit indexReset();
}

}  // namespace app
