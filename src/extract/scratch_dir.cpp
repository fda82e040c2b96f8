/*
 * Creates a uniquely named temporary folder, hands out numbered file names in it, and writes files
 * there piece by piece. fileName() only builds a name; the file comes into being when a
 * ScratchFile is constructed on it. An open failure there is kept as a negative fd_, which write()
 * and finish() report as an error.
 */
#include "extract/scratch_dir.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace extract {

common::Result<ScratchDir> ScratchDir::make() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string tmpl = (base / "fsearch-parts-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) return common::failErrno("mkdtemp", tmpl, errno);
  return ScratchDir(std::move(tmpl));
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ScratchDir::fileName(std::string_view ext) {
  std::string name = path_ + "/m" + std::to_string(next_++);
  name += ext;
  return name;
}

ScratchFile::ScratchFile(std::string path) : path_(std::move(path)) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

ScratchFile::~ScratchFile() {
  if (fd_ >= 0) ::close(fd_);
  ::unlink(path_.c_str());
}

common::Status ScratchFile::write(std::string_view bytes) {
  if (fd_ < 0) return common::fail("scratch file not open");
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return common::failErrno("write", path_, errno);
    }
    // write() may take only part of the bytes, so the loop goes on with the rest.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

common::Status ScratchFile::finish() {
  if (fd_ < 0) return common::fail("scratch file not open");
  const int rc = ::close(fd_);
  // Cleared even when close fails, so the destructor does not close the descriptor twice.
  fd_ = -1;
  if (rc != 0) return common::failErrno("close", path_, errno);
  return {};
}

}  // namespace extract
