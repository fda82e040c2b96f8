// The index log: one time-stamped line per event, UTF-8 with a byte-order
// mark, opened and closed for every line under one process-wide lock so
// that lines from many threads never interleave.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

inline constexpr const char* kIndexLogName = "lumbrake-index.log";
inline constexpr const char* kCrashLogName = "lumbrake-crash.log";

// Appends "YYYY-MM-DD HH:MM:SS message\n" to the log file at path. Failures
// are dropped.
void appendLogLine(const std::string& path, const std::string& message);

// Writes EF BB BF when the open file is empty.
void writeBOMIfEmpty(std::FILE* f);

// Gives an existing, non-empty log file a leading byte-order mark.
void migrateLogBOM(const std::string& path);

// The local time as "YYYY-MM-DD HH:MM:SS".
std::string logTimeStamp();

}  // namespace platform
