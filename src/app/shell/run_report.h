// The texts and bookkeeping of index runs that need no widgets: the
// progress throttle, the status and log texts, the duration format.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "store/records.h"

namespace app {

// One progress report that made it through the throttle.
struct ProgressReport {
  bool scanning = false;  // still looking for files: done is the number found
  int percent = 0;        // 0..100 when not scanning
  int64_t done = 0;
  int64_t total = 0;
  std::string path;
};

// Lets through at most one report per percentage step plus one per second,
// and while scanning one per 500 ms; the two share the last report time.
// The store calls it from several tasks at once: all state is under a lock.
class ProgressThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  std::optional<ProgressReport> offer(int64_t done, int64_t total, const std::string& path,
                                      Clock::time_point now);

 private:
  std::mutex mu_;
  bool reported_ = false;  // no report yet: the last time counts as long ago
  Clock::time_point last_{};
  int lastPercent_ = -1;
};

// "全速索引", "自动索引" or "索引".
std::string phaseWord(bool fullSpeed, bool automatic);

// The status line while a run starts.
std::string startStatusText(bool fullSpeed, bool automatic);

// A file the run has been reading for a while (seconds so far).
struct SlowFile {
  std::string path;
  int seconds = 0;
};

// The status line of a report that passed the throttle; while a file is
// slow, it is named with its time in place of the last file done.
std::string progressStatusText(const ProgressReport& r, bool fullSpeed, bool automatic,
                               const std::optional<SlowFile>& slow = std::nullopt);

// The status line while rows of files gone or excluded are removed.
std::string removalStatusText(int64_t done, int64_t total);

// The status line while an index made before folding is folded.
std::string refoldStatusText(int64_t done, int64_t total);

// The status line while the first run's index is merged for searching.
std::string mergeStatusText(int64_t mb);

// "开始索引（自动），目录：a; b".
std::string startLogLine(bool automatic, const std::vector<std::string>& roots);

// "索引结束：新增 …，err=<nil>".
std::string endLogLine(const store::IndexStats& s, const std::optional<common::Error>& err);

// Whole hours, minutes and seconds, leading zero units left out: 2m5s,
// 1h0m3s, 0s. Rounded to the nearest second, halves away from zero.
std::string formatDuration(double seconds);

// The status line at the end of a run (an error is handled by the caller).
std::string endStatusText(bool automatic, const store::IndexStats& s, int64_t count,
                          double elapsedSeconds);

// What the end status begins with when some roots could not be read: their
// rows were kept, and the user should know why nothing of them changed.
std::string unreachablePrefix(size_t roots);

// The end report waits while a drop-down list is open, at most this many
// times, this long each.
inline constexpr int kMaxPostpones = 8;
inline constexpr int kPostponeMs = 1200;

}  // namespace app
