// One indexing run: scan each root, classify its files, extract them on
// worker threads, write through a single writer in transactions of 200,
// remove vanished files, backfill vectors.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/error.h"
#include "platform/file_lock.h"
#include "store/records.h"
#include "store/scan.h"
#include "store/store.h"

namespace store {

// The text of one file; must be safe to call from several threads.
using ExtractFn = std::function<common::Result<std::string>(const std::string& path)>;

struct IndexOptions {
  std::vector<std::string> roots;
  bool automatic = false;   // started by the automatic updater
  bool fullSpeed = false;   // the index was empty
  std::optional<int64_t> maxFileSize;  // unset: the store's MaxFileSize() when the run starts
  ExcludeList exclude;      // null: the store's Exclude(), read again at each root
  ExtractFn extractor;      // empty: the real extraction entry extract::Text
  ProgressFn progress;
  // Another run holds the index (one writer per index, across processes):
  // wait for it, calling waiting once first, or fail at once with
  // kOtherRunError (code ErrorCode::OtherRun).
  bool waitForOtherRun = false;
  std::function<void()> waiting;
};

inline constexpr const char* kOtherRunError = "another index run is using this index";

class BatchWriter;
struct Extracted;

// One run over a store, as Store::IndexRoots starts it: Run() once, with
// opts alive until it returns.
class IndexRun {
 public:
  IndexRun(Store& store, const IndexOptions& opts);
  RunOutcome Run();
  // A targeted update of changed paths (files or folders, present or
  // gone) instead of opts.roots, as Store::IndexPaths.
  RunOutcome RunPaths(const std::vector<std::string>& paths);

 private:
  // The files of one root still to extract, by lane.
  struct Lanes {
    std::vector<cand> normal, big;
  };
  class RootProgress;

  common::Result<platform::FileLock> takeWriterLock();
  common::Status indexRoot(const std::string& root);
  std::vector<cand> scan(const std::string& root, const ExcludeList& exclude);
  Lanes classify(std::vector<cand> cands, RootProgress& progress);
  void note(RootProgress& progress, const std::string& path);
  common::Status extractAndWrite(Lanes lanes, RootProgress& progress, BatchWriter& batch);
  common::Status write(const Extracted& r, BatchWriter& batch);
  void countLost(BatchWriter& batch, const common::Error& why);
  common::Status removeVanished();
  common::Status removeUnder(const std::vector<std::string>& roots);
  common::Status loadExistingUnder(const std::vector<std::string>& paths);
  void backfill();

  Store& store_;
  const IndexOptions& opts_;
  RunOutcome out_;
  std::unordered_map<std::string, FileMeta> existing_;
  ScanState scan_;
  bool background_;
  int normalWorkers_;
  int bigWorkers_;
  int64_t maxFileSize_;
};

}  // namespace store
