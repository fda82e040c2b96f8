// A read-only zip archive over libzip: entries in central-directory order,
// whole reads with a size bound, and streamed reads for large parts. What
// an archive inflates is bounded per entry and in sum, so that a package
// that inflates without end (a "zip bomb") costs bounded memory and time.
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

// Most bytes inflated from one entry, and from all entries of an archive
// together. The size an entry declares is never trusted: reads count the
// bytes actually inflated. A stream stops at either bound as if the entry
// ended there and tells it by cut(); the archive keeps a note of it.
inline constexpr size_t kZipEntryMax = 256u << 20;
inline constexpr size_t kZipArchiveMax = 1u << 30;

struct ZipBounds {
  size_t entry = kZipEntryMax;
  size_t archive = kZipArchiveMax;
};

namespace zip_detail {
struct Budget;
}

// An open entry, read in pieces; closed on destruction.
class ZipEntryStream {
 public:
  ZipEntryStream(ZipEntryStream&&) noexcept = default;
  ZipEntryStream& operator=(ZipEntryStream&&) noexcept = default;
  ~ZipEntryStream();

  // Reads up to n bytes into buf; 0 at the end of the entry or at a bound.
  common::Result<size_t> read(char* buf, size_t n);
  // Did the stream stop at a bound with bytes left in the entry?
  bool cut() const { return cut_; }
  const std::string& name() const { return name_; }

 private:
  friend class ZipArchive;
  struct Close {
    void operator()(zip_file* f) const;
  };
  ZipEntryStream(zip_file* f, std::string name, zip_detail::Budget* budget, size_t entryMax)
      : file_(f), name_(std::move(name)), budget_(budget), left_(entryMax) {}
  std::unique_ptr<zip_file, Close> file_;
  std::string name_;
  zip_detail::Budget* budget_;  // the archive's, which outlives its streams
  size_t left_;
  bool cut_ = false;
};

class ZipArchive {
 public:
  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  // Opens the archive at path; the error is "open PATH: reason" when the
  // file cannot be opened, else "zip: reason".
  static common::Result<ZipArchive> open(const std::string& path, ZipBounds bounds = {});

  // Entry names in central-directory order, as stored.
  const std::vector<std::string>& names() const { return names_; }

  // Index of the first entry named exactly name.
  std::optional<size_t> find(std::string_view name) const;

  // The entry's bytes, inflated as they are read. The archive must outlive
  // the stream.
  common::Result<ZipEntryStream> stream(size_t index) const;

  // The entry's whole decompressed bytes; an entry larger than limit, or
  // cut at a bound, fails.
  common::Result<std::string> read(size_t index, size_t limit = kZipEntryMax) const;

  // Once a stream has been cut at a bound: which bound, as an error
  // message ("zip: ..."); else empty.
  const std::string& cutNote() const;
  // Is the archive's sum bound spent, so that every further read is cut?
  bool spent() const;

 private:
  struct Close {
    void operator()(zip* z) const;
  };
  ZipArchive(zip* z, ZipBounds bounds);
  std::unique_ptr<zip, Close> zip_;
  std::vector<std::string> names_;
  std::unique_ptr<zip_detail::Budget> budget_;  // on the heap: streams point at it
};

}  // namespace extract
