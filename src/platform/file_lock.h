// An advisory lock on a file beside a resource, held for as long as the
// object lives: other processes (and other holders in this one) that ask
// for the same file wait or are told it is busy.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "common/error.h"

namespace platform {

class FileLock {
 public:
  FileLock(FileLock&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  FileLock& operator=(FileLock&& o) noexcept {
    std::swap(fd_, o.fd_);  // o releases what this held
    return *this;
  }
  FileLock(const FileLock&) = delete;
  ~FileLock();

  // Takes the lock on path (created when missing) without waiting; an
  // empty result means another holder has it.
  static common::Result<std::optional<FileLock>> TryAcquire(const std::string& path);

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

// The lock file for the file at path: its name with ".lock" added, beside
// the file the path resolves to, so that every symbolic link to one file
// (or to a folder holding it) leads to one lock. A file not yet created
// resolves through its folder.
std::string lockPathFor(const std::string& path);

}  // namespace platform
