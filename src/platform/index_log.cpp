/*
 * Adds lines to a log file by opening, appending and closing it each time under one lock, with a
 * byte-order mark put ahead of the first line. A separate pass rewrites an older file that lacks
 * the mark.
 */
#include "platform/index_log.h"

#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <mutex>

#include "platform/files.h"

namespace platform {
namespace {

std::mutex& logLock() {
  static std::mutex mu;  // one lock for every log line of the process
  return mu;
}

constexpr char kBOM[] = "\xEF\xBB\xBF";

}  // namespace

std::string logTimeStamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

void writeBOMIfEmpty(std::FILE* f) {
  struct stat st {};
  if (!f || fstat(fileno(f), &st) != 0) return;
  if (st.st_size == 0) std::fwrite(kBOM, 1, 3, f);
}

void appendLogLine(const std::string& path, const std::string& message) {
  std::lock_guard lock(logLock());
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return;
  writeBOMIfEmpty(f);
  std::string line = logTimeStamp() + " " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
}

void migrateLogBOM(const std::string& path) {
  auto data = readWholeFile(path);
  if (!data || data->empty()) return;
  if (data->size() > 2 && data->compare(0, 3, kBOM) == 0) return;
  // Opening with trunc empties the file at once, which is why its whole text was read into data
  // first.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << kBOM << *data;
}

}  // namespace platform
