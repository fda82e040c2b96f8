// The directory scan: every folder under a root listed by a fixed pool of
// listing workers, collecting the files that can be indexed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/dir_listing.h"
#include "store/indexing/run_settings.h"

namespace store {

// done, total (0 while scanning), the file or root concerned. Called from
// several tasks at once and very often: the receiver throttles.
using ProgressFn = std::function<void(int64_t done, int64_t total, const std::string& path)>;

inline constexpr int64_t kMaxCandidatesPerRoot = 2'000'000;
inline constexpr int64_t kScanProgressEvery = 4096;

// A file the scan found that may be indexed.
struct Candidate {
  std::string Path;
  int64_t Mtime;
  int64_t Size;
};

// What the scans of one run share, across all its roots.
struct ScanState {
  std::mutex mu;
  std::unordered_set<platform::DirKey, platform::DirKeyHash> visited;
  int64_t earlier = 0;                   // candidates of the roots done; written between roots
  // Folders below a root that could not be listed, in the order met: those
  // that failed for a passing reason keep their rows, those refused lose them.
  std::vector<std::string> kept;
  std::vector<std::string> denied;
};

struct ScanConfig {
  int listingSlots = 4;  // folders listed at the same time
  ExcludeList exclude;
  int64_t maxFileSize = 0;
  ProgressFn progress;
  // empty: platform::listFolderWhy, with the stats of the files whose names
  // can be indexed; another listing gives a stat only with such a name.
  platform::ListFolderFn listFolder;
  const std::atomic<bool>* stop = nullptr;  // once true, no further folder is listed
};

// The candidate of one file, by the scan's own rules (name, extension, a
// plain file, the size limit); nothing when the file is not one.
std::optional<Candidate> fileCandidate(const std::string& path, int64_t maxFileSize);

// Scans one root completely (unless stopped) and returns its candidates in
// the order found.
std::vector<Candidate> scanRoot(const std::string& root, ScanState& state, const ScanConfig& cfg);

}  // namespace store
