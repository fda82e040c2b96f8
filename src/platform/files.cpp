#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  return common::fail(std::string(op) + " " + path + ": " + std::strerror(err));
}

}  // namespace

common::Result<std::string> readWholeFile(const std::string& path) {
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return osError("open", path, errno);
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return osError("read", path, errno);
  if (S_ISDIR(st.st_mode)) return osError("read", path, EISDIR);
  std::string data;
  if (st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return osError("read", path, errno);
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

}  // namespace platform
