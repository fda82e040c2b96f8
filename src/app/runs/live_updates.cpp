// Watching the hot roots: settled changes are applied as targeted updates
// of just those paths, one at a time and never beside a run.
#include <QTimer>

#include "app/app_context.h"
#include "app/prefs/preferences.h"
#include "app/runs/index_controller.h"
#include "app/runs/post.h"
#include "app/runs/store_handle.h"
#include "app/shell/error_texts.h"
#include "common/fault_guard.h"
#include "platform/index_log.h"
#include "store/indexing/index_run.h"

namespace app {

void IndexController::startWatching(std::chrono::milliseconds settle) {
  if (watch_) {
    refreshWatchedRoots();
    return;
  }
  if (!stores_.get()) return;
  store::WatchConfig cfg;
  cfg.settle = settle;
  cfg.exclude = ctx_.runSettings->Exclude();
  // The program's own files make no work, wherever the data folder lies.
  cfg.ignore = {ctx_.indexPath, ctx_.settingsPath, ctx_.dataDir + "/" + platform::kIndexLogName,
                ctx_.dataDir + "/" + platform::kCrashLogName};
  // The watch is stopped (its thread joined) before this object goes away.
  auto w = store::ChangeWatch::Start(std::move(cfg), [self = this](store::ChangeBatch b) {
    postTo(self, [b = std::move(b)](IndexController& c) mutable { c.onChanges(std::move(b)); });
  });
  if (!w) {
    // The periodic runs still keep the index up to date.
    ctx_.indexLog.indexLogf("无法监视文件夹的变动，改由定时更新：%s", w.error().message.c_str());
    return;
  }
  watch_ = std::move(*w);
  watch_->setRoots(hotRoots());
}

void IndexController::stopWatching() {
  watch_.reset();  // joins the watch's thread; nothing more is posted
  queuedPaths_.clear();
  rescanQueued_ = false;
}

void IndexController::refreshWatchedRoots() {
  if (!watch_ || !stores_.get()) return;
  watch_->setExclude(ctx_.runSettings->Exclude());
  watch_->setRoots(hotRoots());
}

void IndexController::onChanges(store::ChangeBatch batch) {
  if (!watch_) return;  // stopped since the batch was posted
  if (!batch.limited.empty() && !limitTold_) {
    limitTold_ = true;
    std::string roots;
    for (const auto& r : batch.limited) roots += (roots.empty() ? "" : "; ") + r;
    ctx_.indexLog.indexLogf("文件夹太多，系统不允许再监视更多文件夹；其余文件夹由定时更新保持最新：%s",
                            roots.c_str());
  }
  if (!batch.rescan.empty()) {
    ctx_.indexLog.indexLogf("文件变动通知有遗漏，重新索引：%s", batch.rescan.front().c_str());
    rescanQueued_ = true;
  }
  queuedPaths_.insert(queuedPaths_.end(), batch.paths.begin(), batch.paths.end());
  applyQueuedChanges();
}

void IndexController::applyQueuedChanges() {
  if (busy_ || !watch_ || !stores_.get()) return;  // a run's end calls again
  if (rescanQueued_) {
    rescanQueued_ = false;
    startIndex(RunKind::AutoHot);  // the hot roots are the watched ones
    if (busy_) return;
  }
  if (queuedPaths_.empty()) return;
  std::vector<std::string> paths = std::exchange(queuedPaths_, {});
  busy_ = true;
  stores_.get()->SetLogf(ctx_.storeLogf());
  const IndexLog* log = &ctx_.indexLog;
  task_ = std::jthread([store = stores_.get(), paths, self = this, log,
                        settings = ctx_.runSettings, extractor = ctx_.extractor, stop = &ctx_.quitting] {
    auto out = common::guardFaults("index update panic: ", [&]() -> common::Result<store::RunOutcome> {
      // As a background run: few workers, the window stays responsive.
      return store->IndexPaths(
          paths, {.Automatic = true, .Settings = settings, .Extractor = extractor, .Stop = stop});
    });
    store::RunOutcome outcome;
    if (!out) {
      log->indexLogf("索引异常中断：%s", out.error().message.c_str());
      outcome.error = out.error();
    } else {
      outcome = std::move(*out);
    }
    postTo(self, [paths, outcome = std::move(outcome)](IndexController& c) mutable {
      c.finishChanges(std::move(paths), std::move(outcome));
    });
  });
}

void IndexController::finishChanges(std::vector<std::string> paths, store::RunOutcome outcome) {
  busy_ = false;
  if (outcome.error) {
    if (outcome.error->code == common::ErrorCode::OtherRun) {
      // Another program's run holds the index: the same paths again later.
      queuedPaths_.insert(queuedPaths_.end(), paths.begin(), paths.end());
      QTimer::singleShot(5000, this, [this] { applyQueuedChanges(); });
      return;
    }
    emit status(QStringLiteral("更新变动的文件时出错：") +
                QString::fromStdString(explainError(*outcome.error)));
    emit failed(*outcome.error);
  } else {
    const auto& c = outcome.stats;
    if (c.Added + c.Updated + c.Removed > 0 && !hooks_.anyListOpen()) {
      int64_t count = 0;
      if (const auto& store = stores_.get()) count = store->Count().value_or(0);
      emit status(QStringLiteral("已更新变动的文件 · 已索引 %1 个文件（新增 %2，更新 %3，移除 %4）")
                      .arg(count)
                      .arg(c.Added)
                      .arg(c.Updated)
                      .arg(c.Removed));
    }
    emit runFinished();
  }
  applyQueuedChanges();
}

}  // namespace app
