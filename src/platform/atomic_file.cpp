/*
 * Replaces a file by writing a temporary one beside it, syncing that to the disk and renaming it
 * over the target. The order matters: a rename before the sync could leave the new name on
 * unwritten data after a crash. A failed write, sync or rename removes the temporary file.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace platform {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int close() {
    int rc = 0;
    if (fd_ >= 0) rc = ::close(fd_);
    // Cleared even when close fails, so that the destructor does not close a number that may by
    // then belong to another file.
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

common::Status osError(const char* op, const std::string& path, int err) {
  return common::failErrno(op, path, err);
}

common::Status writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return common::fail(std::strerror(errno), common::codeOfErrno(errno));
    }
    // write may take fewer bytes than offered: of 10 with 4 taken, the next round offers 6.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

common::Status replaceFile(const std::string& path, std::string_view bytes,
                           const std::function<void()>& beforeRename) {
  const std::string tmp = path + ".tmp";
  Fd f(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (f.get() < 0) return osError("open", tmp, errno);
  if (auto s = writeAll(f.get(), bytes); !s) {
    ::unlink(tmp.c_str());
    return common::wrap("write " + tmp + ": ", s.error());
  }
  // Closed here and not by the destructor, because close can report a write error too.
  if (::fsync(f.get()) != 0 || f.close() != 0) {
    // Kept before unlink, which may change errno.
    int err = errno;
    ::unlink(tmp.c_str());
    return osError("sync", tmp, err);
  }
  if (beforeRename) beforeRename();
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return osError("rename", tmp, err);
  }
  // Make the rename itself durable; a failure here loses nothing already written.
  std::string dir = std::filesystem::path(path).parent_path().string();
  Fd d(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.get() >= 0) ::fsync(d.get());
  return {};
}

}  // namespace platform
