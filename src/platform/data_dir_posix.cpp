#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/data_dir.h"

namespace platform {

std::string executableDir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return ".";
  return exe.parent_path().string();
}

std::string dataDir() { return dataDirFor(executableDir()); }

std::string dataDirFor(const std::string& exe) {
  if (const char* env = std::getenv("TARNWICK_DATA_DIR"); env && *env) {
    std::error_code ec;
    std::filesystem::create_directories(env, ec);
    return env;
  }
  // A copy unpacked into a folder of its own keeps its data beside it. A
  // folder named bin (/usr/bin, /usr/local/bin, ~/bin) is shared with other
  // programs and, in /usr, owned by the package manager: the data goes to
  // the home even where that folder is writable, as it is for root.
  const bool sharedBin = std::filesystem::path(exe).filename() == "bin";
  if (!sharedBin && ::access(exe.c_str(), W_OK) == 0) return exe;
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    return exe;
  }
  auto dir = base / "tarnwick";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir.string();
}

}  // namespace platform
