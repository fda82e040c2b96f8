#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/file_lock.h"

namespace platform {

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

common::Result<std::optional<FileLock>> FileLock::TryAcquire(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return common::fail("lock " + path + ": " + std::strerror(errno));
  FileLock held(fd);
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return std::optional<FileLock>(std::move(held));
  if (errno == EWOULDBLOCK) return std::optional<FileLock>();
  return common::fail("lock " + path + ": " + std::strerror(errno));
}

std::string lockPathFor(const std::string& path) {
  std::error_code ec;
  auto resolved = std::filesystem::weakly_canonical(path, ec);
  // A folder that cannot be resolved (no search permission) fails the
  // database's own opening too; the path as given is as good as any.
  return (ec ? path : resolved.string()) + ".lock";
}

}  // namespace platform
