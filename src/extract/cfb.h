// A minimal, read-only reader of compound files (OLE2 structured storage):
// enough to pull one named stream out of a legacy Office file. Loops and
// out-of-range sectors end in an error, never in a read past the data.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace extract {

inline constexpr uint32_t kCfbEndOfChain = 0xFFFFFFFE;  // this and above end a chain
inline constexpr uint32_t kCfbFree = 0xFFFFFFFF;
inline constexpr size_t kCfbMiniSectorSize = 64;
inline constexpr int64_t kCfbMiniCutoff = 4096;

struct CfbStream {
  uint32_t start = 0;
  int64_t size = 0;
  bool mini = false;  // size below the mini stream cutoff
};

class CfbFile {
 public:
  // The whole stream of that exact (case-sensitive) name.
  common::Result<std::string> stream(std::string_view name) const;

  // Regular sector n, as a view into the file's bytes.
  common::Result<std::string_view> sectorBytes(uint32_t n) const;
  uint32_t fatNext(uint32_t n) const;
  // Follows a regular chain; a negative maxSize means no limit.
  common::Result<std::string> readChain(uint32_t start, int64_t maxSize) const;
  common::Result<std::string> readMiniChain(uint32_t start, int64_t size) const;

  size_t sectorSize() const { return sectorSize_; }
  const std::vector<uint32_t>& fat() const { return fat_; }
  const std::vector<uint32_t>& miniFAT() const { return miniFAT_; }
  const std::string& miniStream() const { return miniStream_; }
  const std::map<std::string, CfbStream, std::less<>>& streams() const { return streams_; }

 private:
  friend common::Result<CfbFile> openCFB(std::string data);

  // Sectors wholly inside the file; no valid chain visits more than this.
  size_t sectorCount() const;
  // True when the chain from start reads without error (no copying).
  bool chainReadable(uint32_t start, int64_t maxSize) const;

  std::string data_;
  size_t sectorSize_ = 512;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> miniFAT_;
  std::string miniStream_;
  std::map<std::string, CfbStream, std::less<>> streams_;
};

// Parses a compound file held in memory.
common::Result<CfbFile> openCFB(std::string data);

}  // namespace extract
