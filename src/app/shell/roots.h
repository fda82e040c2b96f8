// The roots of index runs: the drives, the priority user folders and the
// user's own folders, deduplicated so that no root lies inside an earlier
// one. Everything here takes the machine's facts as arguments (home
// folder, environment, drive list, a folder test), so it runs the same on
// the real machine and in tests.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"

namespace app {

using IsDirFn = std::function<bool(const std::string& path)>;

// Where the priority folders come from.
struct PriorityEnv {
  std::string home;  // USERPROFILE (Windows) or HOME; empty gives no candidates at all
  // The desktop, documents and downloads folders as full paths; empty means
  // home joined with "Desktop", "Documents" and "Downloads".
  std::vector<std::string> userDirs;
  std::string oneDrive;  // the environment variable OneDrive; empty when unset
};

// The priority candidates in their order, whether they exist or not.
std::vector<std::string> priorityCandidates(const PriorityEnv& env,
                                            platform::PathStyle style = platform::kNativeStyle);

// The candidates that exist as folders, in candidate order.
std::vector<std::string> priorityRoots(const PriorityEnv& env, const IsDirFn& isDir,
                                       platform::PathStyle style = platform::kNativeStyle);

// Keeps each candidate, unchanged, unless its key equals or lies inside the
// key of one kept before.
std::vector<std::string> dedupRoots(const std::vector<std::string>& candidates,
                                    platform::PathStyle style = platform::kNativeStyle);

// Priority roots, then the custom folders, deduplicated.
std::vector<std::string> hotRoots(const std::vector<std::string>& priority,
                                  const std::vector<std::string>& customDirs,
                                  platform::PathStyle style = platform::kNativeStyle);

// Priority roots, custom folders, then every drive root, deduplicated.
std::vector<std::string> collectRoots(const std::vector<std::string>& priority,
                                      const std::vector<std::string>& customDirs,
                                      const std::vector<std::string>& drives,
                                      platform::PathStyle style = platform::kNativeStyle);

// The roots of a manual run: the chosen scope folder alone, else all roots.
std::vector<std::string> effectiveRoots(const std::string& scopePrefix,
                                        const std::vector<std::string>& collected);

// Whether path is already one of the custom folders: compared as text
// without cleaning, without regard to letter case in the Windows form and
// exactly in the POSIX form, where names differing in case are different folders.
bool customDirKnown(const std::vector<std::string>& customDirs, std::string_view path,
                    platform::PathStyle style = platform::kNativeStyle);

// The drive roots of a Linux machine from the text of /proc/self/mountinfo:
// "/" and the mount points of local block-device file systems, in path
// order. Network and pseudo file systems, read-only images (squashfs)
// and mounts inside the operating system's own folders are left out, and
// so is anything isDir denies.
std::vector<std::string> mountedDrives(std::string_view mountinfo, const IsDirFn& isDir);

// The machine's drive roots: on Windows the removable and fixed drives
// from A to Z, on Linux mountedDrives of this process's mount table.
std::vector<std::string> allDrives();

// The real machine's priority sources (USERPROFILE/HOME and OneDrive); on
// Linux the caller adds the XDG user folders.
PriorityEnv environmentPriorityEnv();

// Whether now holds a drive root that known does not.
bool hasNewDrive(const std::vector<std::string>& known, const std::vector<std::string>& now);

// The five-minute update runs over all roots once the last full run is
// this old; over the priority roots and custom folders before.
inline constexpr std::chrono::seconds kFullRunEvery{1800};
bool periodicRunIsFull(std::chrono::steady_clock::time_point lastFullRun,
                       std::chrono::steady_clock::time_point now, bool everFull);

}  // namespace app
