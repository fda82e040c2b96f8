/*
 * Recognition runs on one background task while its state and messages stay on the window's
 * thread. start() launches the task, which calls the store's Recognise() with hooks to stop, pause
 * and report; progress and the final result return through postTo() and end in showProgress() and
 * done(). The task reads the atomics stop_ and paused_, whereas running_, turn_ and lastShown_ are
 * touched on the window's thread alone.
 */
#include "app/runs/recognition_lane.h"

#include <QTimer>

#include "app/prefs/preferences.h"
#include "app/runs/post.h"
#include "app/runs/store_handle.h"
#include "app/shell/error_texts.h"

namespace app {

namespace {

constexpr int kPauseCheckMs = 200;
constexpr auto kShowEvery = std::chrono::milliseconds(250);

}  // namespace

RecognitionLane::RecognitionLane(StoreHandle& stores, Preferences& prefs, Hooks hooks, QObject* parent)
    : QObject(parent), stores_(stores), prefs_(prefs), hooks_(std::move(hooks)), pauseCheck_(new QTimer(this)) {
  setObjectName(QStringLiteral("recognitionLane"));
  // The window's thread asks; the task only reads the answer.
  pauseCheck_->setInterval(kPauseCheckMs);
  connect(pauseCheck_, &QTimer::timeout, this, [this] { paused_.store(hooks_.busy && hooks_.busy()); });
}

RecognitionLane::~RecognitionLane() { stop(); }

void RecognitionLane::start() {
  if (running_ || !prefs_.settings().RecogniseText) return;
  std::shared_ptr<store::Store> store = stores_.get();
  if (!store) return;
  if (task_.joinable()) task_.join();
  running_ = true;
  // Numbers this start so that late posts can be told apart: after stop() and a new start(), a
  // queued done() carrying turn 1 meets turn_ 2 and is ignored.
  const int turn = ++turn_;
  stop_.store(false);
  paused_.store(hooks_.busy && hooks_.busy());
  pauseCheck_->start();
  task_ = std::jthread([this, store, turn] {
    store::RecognitionHooks h;
    h.stop = &stop_;
    h.recognise = hooks_.recognise;
    // Holds the task while paused_ is set, looking again every 200 ms, and returns true once the
    // lane has to stop.
    h.gate = [this] {
      while (paused_.load() && !stop_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(kPauseCheckMs));
      return stop_.load();
    };
    h.progress = [this, turn](int64_t done, int64_t total, const std::string&) {
      postTo(this, [turn, done, total](RecognitionLane& l) { l.showProgress(turn, done, total); });
    };
    auto r = store->Recognise(h);
    postTo(this, [turn, r = std::move(r)](RecognitionLane& l) { l.done(turn, r); });
  });
}

void RecognitionLane::stop() {
  stop_.store(true);
  // stop_ has to be set before this join: the timer that clears paused_ runs on this same thread,
  // so a paused gate could otherwise never end.
  if (task_.joinable()) task_.join();
  pauseCheck_->stop();
  running_ = false;
}

void RecognitionLane::setEnabled(bool on) {
  prefs_.setRecogniseText(on);
  if (on) {
    emit status(QStringLiteral("已开启扫描件和图片的文字识别"));
    start();
  } else {
    stop();
    emit status(QStringLiteral("已关闭扫描件和图片的文字识别（已识别的文字保留）"));
  }
}

void RecognitionLane::showProgress(int turn, int64_t done, int64_t total) {
  if (!running_ || turn != turn_ || total == 0 || paused_.load()) return;
  const auto now = std::chrono::steady_clock::now();
  // Counts in between are shown at most once per 250 ms; the first and the last skip that limit.
  if (done != 0 && done != total && now - lastShown_ < kShowEvery) return;
  lastShown_ = now;
  emit status(QStringLiteral("正在识别扫描件 %1/%2").arg(done).arg(total));
}

void RecognitionLane::done(int turn, const common::Result<store::RecognitionTally>& r) {
  if (!running_ || turn != turn_) return;  // stopped meanwhile: stop() said what there was to say
  if (task_.joinable()) task_.join();
  pauseCheck_->stop();
  running_ = false;
  if (!r) {
    emit status(QStringLiteral("扫描件识别出错：") + QString::fromStdString(explainError(r.error())));
  } else if (r->complete && r->files > 0) {
    emit status(QStringLiteral("扫描件识别完成：%1 个文件，识别 %2 页").arg(r->files).arg(r->pages));
  }
  emit finished();
}

}  // namespace app
