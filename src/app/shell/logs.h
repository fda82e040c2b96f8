// The application's two logs in its data folder: the index log (lines
// written by platform::appendLogLine under its process-wide lock) and the
// crash log, which receives standard error.
#pragma once

#include <string>
#include <string_view>

#include "platform/index_log.h"

namespace app {

using platform::kCrashLogName;
using platform::kIndexLogName;

// Points the process's standard error at the crash log for the rest of the
// process's life. False (standard error unchanged) when it cannot be opened.
bool redirectCrashLog(const std::string& path);

// The index log of one data folder.
class IndexLog {
 public:
  explicit IndexLog(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }

  // printf-style message, one time-stamped line; failures are dropped.
  [[gnu::format(printf, 2, 3)]] void indexLogf(const char* fmt, ...) const;

  // One line with an already formatted message; the store's Logf.
  void writeLine(std::string_view message) const;

 private:
  std::string path_;
};

}  // namespace app
