// The settings a run reads that the user may change while it goes: the
// folders never to index and the size limit. The caller owns them (the
// window edits them from its thread) and hands them to each run.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/indexing/exclusions.h"

namespace store {

inline constexpr int64_t kDefaultMaxFileSize = 67108864;

// The size limit is set in whole MiB up to 1 TiB: far above any file worth
// reading, and far below where the count of bytes could overflow.
inline constexpr int64_t kMaxFileMBCeiling = 1048576;

class RunSettings {
 public:
  // Folders and name patterns never to index. Replaced as a whole; readers
  // get a snapshot, so a run still reading the old list is not disturbed.
  void SetExclude(Exclusions exclude);
  ExcludeList Exclude() const;

  // Files above this many bytes are not indexed; a run reads it once,
  // when it starts.
  void SetMaxFileSize(int64_t bytes) { maxFileSize_.store(bytes); }
  int64_t MaxFileSize() const { return maxFileSize_.load(); }

 private:
  mutable std::mutex mu_;
  ExcludeList exclude_ = std::make_shared<const Exclusions>();  // guarded by mu_
  std::atomic<int64_t> maxFileSize_{kDefaultMaxFileSize};
};

}  // namespace store
