// One indexing run: scan each root, classify its files, extract them on
// worker threads, write through a single writer in transactions of 200,
// remove vanished files, backfill vectors.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/error.h"
#include "platform/file_lock.h"
#include "store/database.h"
#include "store/indexing/known_files.h"
#include "store/indexing/run_settings.h"
#include "store/indexing/scan.h"
#include "store/records.h"

namespace store {

// The text of one file, reading no more than maxBytes of it (code TooBig
// when it is longer); must be safe to call from several threads.
using ExtractFn =
    std::function<common::Result<std::string>(const std::string& path, int64_t maxBytes)>;

struct IndexOptions {
  std::vector<std::string> Roots;
  bool Automatic = false;   // started by the automatic updater
  bool FullSpeed = false;   // the index was empty
  std::optional<int64_t> MaxFileSize;  // unset: Settings' MaxFileSize() when the run starts
  ExcludeList Exclude;      // null: Settings' Exclude(), read again at each root
  // What the user may edit while the run goes; null: no folder excluded
  // and the default size limit.
  std::shared_ptr<const RunSettings> Settings;
  ExtractFn Extractor;      // empty: the real extraction entry extract::Text
  platform::ListFolderFn ListFolder;  // empty: the real folder listing
  ProgressFn Progress;
  // The removal of rows of files gone or excluded, which can take minutes
  // after a large folder was excluded: (0, N) first, then as rows go, at
  // least every second, and (N, N) last. Not called when nothing goes.
  std::function<void(int64_t done, int64_t total)> Removing;
  // The folding of an index made before folding (store/indexing/backfill.h),
  // at the end of a run: (0, N) first, then as rows are added.
  std::function<void(int64_t done, int64_t total)> Refolding;
  // The merge that ends a first run (store/indexing/bulk_load.h): about how
  // many MB are merged, 0 first.
  std::function<void(int64_t mb)> Merging;
  // A file still being read after SlowAfter: the longest-running one, about
  // every second while it lasts, with the whole seconds so far; an empty
  // path once no file is that slow any more. From a thread of the run.
  std::function<void(const std::string& path, int seconds)> Slow;
  std::chrono::milliseconds SlowAfter{2000};
  // Another run holds the index (one writer per index, across processes):
  // wait for it, calling Waiting once first, or fail at once with
  // kOtherRunError (code ErrorCode::OtherRun).
  bool WaitForOtherRun = false;
  std::function<void()> Waiting;
  // Once true (the program is ending): no further folder is listed and no
  // further file read; the files being read are written and committed,
  // nothing is removed, and the run returns with stopped set.
  const std::atomic<bool>* Stop = nullptr;
};

inline constexpr const char* kOtherRunError = "another index run is using this index";

struct RunOutcome {
  IndexStats stats;
  std::optional<common::Error> error;  // the counters are valid up to the error
  // Roots that were missing, not folders or not listable: skipped, and
  // their rows kept (an unplugged disk must not lose its index).
  std::vector<std::string> unreachable;
  bool stopped = false;  // ended early by IndexOptions::Stop
};

// Every indexed file by path, as a run compares them with the disk.
common::Result<std::unordered_map<std::string, FileMeta>> ExistingFiles(Database& db);

class BatchWriter;
struct Extracted;

// One run over a database, as Store::IndexRoots starts it: Run() once,
// with opts alive until it returns.
class IndexRun {
 public:
  IndexRun(Database& db, const IndexOptions& opts);
  RunOutcome Run();
  // A targeted update of changed paths (files or folders, present or
  // gone) instead of opts.Roots, as Store::IndexPaths.
  RunOutcome RunPaths(const std::vector<std::string>& paths);

 private:
  // The files of one root still to extract, by lane.
  struct Lanes {
    std::vector<Candidate> normal, big;
  };
  class RootProgress;

  bool stopping() const { return opts_.Stop && opts_.Stop->load(); }
  common::Result<platform::FileLock> takeWriterLock();
  ExcludeList exclude() const;
  common::Status indexRoot(const std::string& root);
  std::vector<Candidate> scan(const std::string& root, const ExcludeList& exclude);
  void logListFailures(size_t keptBefore, size_t deniedBefore);
  Lanes classify(std::vector<Candidate> cands, RootProgress& progress);
  void note(RootProgress& progress, const std::string& path);
  common::Status extractAndWrite(Lanes lanes, RootProgress& progress, BatchWriter& batch);
  common::Status write(const Extracted& r, BatchWriter& batch);
  void countLost(BatchWriter& batch, const common::Error& why);
  common::Status removeVanished();
  common::Status removeUnder(const std::vector<std::string>& roots);
  common::Status haveKnown();
  void backfill();
  bool beginBulkLoad();
  void endBulkLoad();

  Database& db_;
  const IndexOptions& opts_;
  RunOutcome out_;
  KnownFiles known_;
  bool laterRoots_ = false;  // the root being indexed is not the run's last
  ScanState scan_;
  bool background_;
  int normalWorkers_;
  int bigWorkers_;
  int64_t maxFileSize_;
  // Declared last: a reading still going when the run returns ends
  // before the rest goes.
  std::future<common::Result<KnownFiles>> knownReading_;
};

}  // namespace store
