// Change notifications for folder trees: one implementation per system
// (inotify on Linux, ReadDirectoryChangesW on Windows). Not thread-safe,
// except wake(): one thread adds roots and waits for events.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"

namespace platform {

struct WatchEvent {
  enum class Kind {
    Changed,   // path (a file or a folder) was created, written, renamed or deleted
    Overflow,  // events were lost: path is a root whose tree must be rescanned
    Limited,   // the system refused more watches: some folders under path are not watched
  };
  Kind kind = Kind::Changed;
  std::string path;
  bool folder = false;  // path is, or was, a folder
};

// Decides which folders are watched (and so which ones report changes);
// given a folder below a root, never the root itself.
using FolderFilter = std::function<bool(const std::string& dir)>;

class FolderWatcher {
 public:
  virtual ~FolderWatcher() = default;

  // Watches root and every folder under it that passes the filter; links
  // are not followed. A root that is missing or cannot be watched gives an
  // error and nothing else.
  virtual common::Status addRoot(const std::string& root) = 0;
  virtual void removeRoot(const std::string& root) = 0;

  // Blocks for up to timeout (or until wake) and returns the events read,
  // possibly none. Folders created under a watched folder are watched
  // before their event is returned.
  virtual std::vector<WatchEvent> wait(std::chrono::milliseconds timeout) = 0;

  // Ends a wait early; safe from any thread.
  virtual void wake() = 0;
};

// The system's watcher, or an error when the system offers none.
common::Result<std::unique_ptr<FolderWatcher>> makeFolderWatcher(FolderFilter filter);

}  // namespace platform
