// A private folder for the parts of a file that readers taking a path
// must see as files of their own (archive members, mail attachments):
// made with mode 0700 under the system's temporary folder, removed with
// all it holds on destruction.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace extract {

class ScratchDir {
 public:
  static common::Result<ScratchDir> make();
  ScratchDir(ScratchDir&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
  ScratchDir& operator=(ScratchDir&&) = delete;
  ScratchDir(const ScratchDir&) = delete;
  ~ScratchDir();

  // A fresh file name in the folder ending in ext ("m12.docx"); the
  // readers pick their format by it.
  std::string fileName(std::string_view ext);

 private:
  explicit ScratchDir(std::string path) : path_(std::move(path)) {}
  std::string path_;
  size_t next_ = 0;
};

// A file written in pieces, removed on destruction.
class ScratchFile {
 public:
  explicit ScratchFile(std::string path);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  common::Status write(std::string_view bytes);
  // Closes the file for reading by name.
  common::Status finish();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace extract
