/*
 * Reads a file into memory under a byte limit, with errors that carry the reason from errno. The
 * limit is checked against the bytes actually read, not the measured size, so a file that grows
 * during the read is still caught.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

common::Result<std::string> osError(const char* op, const std::string& path, int err) {
  return common::failErrno(op, path, err);
}

}  // namespace

std::unexpected<common::Error> tooBig(const std::string& path, int64_t maxBytes) {
  return common::fail("read " + path + ": larger than " + std::to_string(maxBytes) + " bytes",
                      common::ErrorCode::TooBig);
}

common::Result<std::string> readWholeFile(const std::string& path) {
  return readFileUpTo(path, kNoReadLimit);
}

common::Result<std::string> readFileUpTo(const std::string& path, int64_t maxBytes) {
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return osError("open", path, errno);
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return osError("read", path, errno);
  // open with O_RDONLY succeeds on a folder, so a folder is turned down here.
  if (S_ISDIR(st.st_mode)) return osError("read", path, EISDIR);
  // One byte past the limit tells that the file is longer.
  const uint64_t budget =
      maxBytes < 0 ? 1 : static_cast<uint64_t>(maxBytes) + (maxBytes < kNoReadLimit ? 1 : 0);
  std::string data;
  // Sized for the whole file and the end-of-file read, so that a file
  // read at its measured size is held once.
  if (st.st_size > 0) data.reserve(static_cast<size_t>(std::min<uint64_t>(st.st_size, budget)));
  char buf[1 << 16];
  // With maxBytes 10 the budget is 11: a 10-byte file ends at the read that returns 0, an 11-byte
  // one fills the budget and fails below. A negative limit gives a budget of 1 and fails even an
  // empty file, as 0 > -1.
  while (data.size() < budget) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, budget - data.size()));
    ssize_t n = ::read(f.fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return osError("read", path, errno);
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  if (maxBytes < kNoReadLimit && static_cast<int64_t>(data.size()) > maxBytes) {
    return tooBig(path, maxBytes);
  }
  return data;
}

}  // namespace platform

namespace platform {

// Only the open is tried, so a folder gives nothing too.
std::optional<int> whyUnreadable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return std::nullopt;
}

}  // namespace platform
