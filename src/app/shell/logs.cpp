/*
 * Points standard error at the crash log and writes lines to the index log, formatting
 * printf-style messages first.
 */
#include "app/shell/logs.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "common/strfmt.h"

namespace app {

bool redirectCrashLog(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return false;
  platform::writeBOMIfEmpty(f);
  std::fflush(f);
  // Standard error keeps the file open until the process ends.
  bool ok = ::dup2(fileno(f), STDERR_FILENO) >= 0;
  // dup2 gave standard error its own descriptor for the open file, so closing this stream does not
  // cut it off.
  std::fclose(f);
  return ok;
}

void IndexLog::indexLogf(const char* fmt, ...) const {
  va_list ap;
  va_start(ap, fmt);
  std::string msg = common::vstrfmt(fmt, ap);
  va_end(ap);
  platform::appendLogLine(path_, msg);
}

void IndexLog::writeLine(std::string_view message) const {
  platform::appendLogLine(path_, std::string(message));
}

}  // namespace app
