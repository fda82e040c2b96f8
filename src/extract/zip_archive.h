// A read-only zip archive over libzip: entries in central-directory order,
// whole reads with a size bound, and streamed reads for large parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

struct zip;
struct zip_file;

namespace extract {

// Largest entry read whole. The size an entry declares is never trusted:
// reads grow with the bytes actually inflated and stop at the bound.
inline constexpr size_t kZipEntryMax = 256u << 20;

// An open entry, read in pieces; closed on destruction.
class ZipEntryStream {
 public:
  ZipEntryStream(ZipEntryStream&&) noexcept = default;
  ZipEntryStream& operator=(ZipEntryStream&&) noexcept = default;
  ~ZipEntryStream();

  // Reads up to n bytes into buf; 0 at the end of the entry.
  common::Result<size_t> read(char* buf, size_t n);
  const std::string& name() const { return name_; }

 private:
  friend class ZipArchive;
  struct Close {
    void operator()(zip_file* f) const;
  };
  ZipEntryStream(zip_file* f, std::string name) : file_(f), name_(std::move(name)) {}
  std::unique_ptr<zip_file, Close> file_;
  std::string name_;
};

class ZipArchive {
 public:
  // Opens the archive at path; the error is "open PATH: reason" when the
  // file cannot be opened, else "zip: reason".
  static common::Result<ZipArchive> open(const std::string& path);

  // Entry names in central-directory order, as stored.
  const std::vector<std::string>& names() const { return names_; }

  // Index of the first entry named exactly name.
  std::optional<size_t> find(std::string_view name) const;

  common::Result<ZipEntryStream> stream(size_t index) const;

  // The entry's whole decompressed bytes; an entry larger than limit fails.
  common::Result<std::string> read(size_t index, size_t limit = kZipEntryMax) const;

 private:
  struct Close {
    void operator()(zip* z) const;
  };
  explicit ZipArchive(zip* z) : zip_(z) {}
  std::unique_ptr<zip, Close> zip_;
  std::vector<std::string> names_;
};

}  // namespace extract
