#include "store/indexing/index_run.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <stop_token>
#include <thread>

#include "common/bounded_queue.h"
#include "common/fault_guard.h"
#include "common/utf8.h"
#include "extract/reader_notes.h"
#include "extract/text.h"
#include "platform/dir_listing.h"
#include "platform/file_lock.h"
#include "platform/isolated.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "store/indexing/backfill.h"
#include "store/indexing/bulk_load.h"
#include "store/rows.h"
#include "store/semantic.h"
#include "store/sqlite.h"
#include "store/writer.h"

namespace store {

using common::Result;
using common::Status;

struct Extracted {
  Candidate c;
  std::string content;
  std::optional<common::Error> err;
  std::string vecs;  // encoded vectors of the name and content, computed by the worker
};

namespace {

constexpr int64_t kBigFile = 4 * 1048576;    // own lane above this
constexpr int64_t kHugeFile = 8 * 1048576;   // logged above this
constexpr int64_t kBatch = 200;              // writes per transaction
constexpr int64_t kLogEvery = 1000;
constexpr int64_t kTrimEvery = 5000;
constexpr size_t kQueueCap = 16;

long long mib(int64_t bytes) { return static_cast<long long>(bytes / 1048576); }

bool hasPriority(const std::string& path) {
  std::string p = common::asciiLower(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  for (const char* dir : {"/desktop/", "/documents/", "/downloads/", "/xwechat_files/"}) {
    if (p.find(dir) != std::string::npos) return true;
  }
  return false;
}

void prioritize(std::vector<Candidate>& lane) {
  std::stable_partition(lane.begin(), lane.end(),
                        [](const Candidate& c) { return hasPriority(c.Path); });
}

bool underRoot(const std::string& path, const std::vector<std::string>& roots) {
  const char sep = platform::separator(platform::kNativeStyle);
  for (std::string r : roots) {
    if (!r.empty() && r.back() == sep) r.pop_back();
    if (path == r) return true;
    if (path.size() > r.size() && path.compare(0, r.size(), r) == 0 && path[r.size()] == sep) {
      return true;
    }
  }
  return false;
}

// The extraction entry with every fault caught.
Result<std::string> extractSafe(const ExtractFn& fn, const std::string& path, int64_t maxBytes) {
  return common::guardFaults("extract panic: ", [&]() -> Result<std::string> {
    return fn ? fn(path, maxBytes) : extract::Text(path, maxBytes);
  });
}

// The files the workers are reading now, and a watcher that names the
// longest-running one once it has taken longer than the run's threshold:
// a single large file must not look like a hung run.
class SlowFileWatch {
 public:
  using SlowFn = std::function<void(const std::string& path, int seconds)>;

  SlowFileWatch(int workers, const SlowFn& slow, std::chrono::milliseconds after)
      : slots_(static_cast<size_t>(workers)), slow_(slow), after_(after) {
    if (slow_) watcher_ = std::jthread([this](std::stop_token stop) { watch(stop); });
  }
  ~SlowFileWatch() {
    if (!watcher_.joinable()) return;
    watcher_.request_stop();
    wake_.notify_all();
    watcher_.join();
  }

  void begin(size_t slot, const std::string& path) {
    std::lock_guard lock(mu_);
    slots_[slot] = {path, Clock::now()};
  }
  void end(size_t slot) {
    std::lock_guard lock(mu_);
    slots_[slot].path.clear();
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Slot {
    std::string path;
    Clock::time_point since;
  };

  void watch(const std::stop_token& stop) {
    std::string shown;
    int shownSeconds = -1;
    std::unique_lock lock(mu_);
    while (!stop.stop_requested()) {
      wake_.wait_for(lock, stop, std::chrono::milliseconds(250), [] { return false; });
      if (stop.stop_requested()) break;
      const Slot* oldest = nullptr;
      for (const Slot& s : slots_) {
        if (!s.path.empty() && (!oldest || s.since < oldest->since)) oldest = &s;
      }
      const auto took = oldest ? Clock::now() - oldest->since : Clock::duration::zero();
      std::string path;
      int seconds = 0;
      if (oldest && took >= after_) {
        path = oldest->path;
        seconds = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(took).count());
      }
      if (path == shown && seconds == shownSeconds) continue;
      if (path.empty() && shown.empty()) continue;
      shown = path;
      shownSeconds = seconds;
      lock.unlock();  // the callback may take its time; workers must not wait
      slow_(path, seconds);
      lock.lock();
    }
    lock.unlock();
    if (!shown.empty()) slow_(std::string(), 0);
  }

  std::mutex mu_;
  std::condition_variable_any wake_;
  std::vector<Slot> slots_;
  const SlowFn& slow_;
  const std::chrono::milliseconds after_;
  std::jthread watcher_;  // last: stopped before the rest goes
};

// The extraction workers of one root: a normal and a big-file lane, each
// fed by its own thread, and one result queue the writer drains.
using FileNoteFn = std::function<void(const std::string& path, std::string_view note)>;

class ExtractPool {
 public:
  ExtractPool(const ExtractFn& fn, int64_t maxBytes, std::vector<Candidate>& normalLane,
              std::vector<Candidate>& bigLane, int normalWorkers, int bigWorkers,
              const std::function<void(const std::string&, int64_t, bool)>& bigNote,
              const SlowFileWatch::SlowFn& slow, std::chrono::milliseconds slowAfter,
              const std::atomic<bool>* stop, const FileNoteFn& fileNote)
      : fn_(fn),
        maxBytes_(maxBytes),
        stop_(stop),
        fileNote_(fileNote),
        watch_(normalWorkers + bigWorkers, slow, slowAfter) {
    for (int i = 0; i < normalWorkers; ++i) {
      workers_.emplace_back([this, slot = static_cast<size_t>(i)] {
        while (auto c = normalQ_.pop()) {
          if (stopped()) continue;  // queued, not begun: left for the next run
          auto r = extractWatched(slot, std::move(*c));
          if (r.err && stopped()) continue;  // cut short by the stop: read again next run
          results_.push(std::move(r));
        }
      });
    }
    for (int i = 0; i < bigWorkers; ++i) {
      workers_.emplace_back([this, &bigNote, slot = static_cast<size_t>(normalWorkers + i)] {
        while (auto c = bigQ_.pop()) {
          if (stopped()) continue;
          const std::string path = c->Path;
          const int64_t size = c->Size;
          bigNote(path, size, false);
          auto r = extractWatched(slot, std::move(*c));
          bigNote(path, size, true);
          if (r.err && stopped()) continue;
          results_.push(std::move(r));
        }
      });
    }
    bigFeeder_ = std::jthread([this, &bigLane] {
      for (auto& c : bigLane) {
        if (stopped()) break;
        bigQ_.push(std::move(c));
      }
      bigQ_.close();
    });
    normalFeeder_ = std::jthread([this, &normalLane] {
      for (auto& c : normalLane) {
        if (stopped()) break;
        normalQ_.push(std::move(c));
      }
      normalQ_.close();
    });
    closer_ = std::jthread([this] {
      for (auto& w : workers_) w.join();
      results_.close();
    });
  }

  // The next extracted file; empty once every worker has ended.
  std::optional<Extracted> next() { return results_.pop(); }

 private:
  bool stopped() const { return stop_ && stop_->load(); }

  Extracted extractWatched(size_t slot, Candidate c) {
    watch_.begin(slot, c.Path);
    Extracted r = extractOne(std::move(c));
    watch_.end(slot);
    return r;
  }

  Extracted extractOne(Candidate c) {
    // A reader waiting on a child process gives up once the run stops.
    const platform::StopScope stopScope(stop_);
    Extracted r{std::move(c), {}, {}, {}};
    // What a reader passed over inside the file (an encrypted archive
    // member) goes to the log beside the file's name.
    const extract::NoteScope notes([&](std::string_view n) { fileNote_(r.c.Path, n); });
    // The size limit of the run holds however the file grew since the scan.
    auto t = extractSafe(fn_, r.c.Path, maxBytes_);
    if (t) {
      r.content = std::move(*t);
      // SQLite's text functions, the full-text tokenizers among them, end a
      // text at a NUL: the words after one could not be found. Every
      // reader's text passes here on its way to the index.
      std::replace(r.content.begin(), r.content.end(), '\0', ' ');
    } else {
      r.err = t.error();  // written with empty content
    }
    r.vecs = encodeVecs(fileVectors(platform::baseName(r.c.Path), r.content));
    return r;
  }

  const ExtractFn& fn_;
  const int64_t maxBytes_;
  const std::atomic<bool>* stop_;
  const FileNoteFn& fileNote_;
  common::BoundedQueue<Candidate> normalQ_{kQueueCap}, bigQ_{kQueueCap};
  common::BoundedQueue<Extracted> results_{kQueueCap};
  SlowFileWatch watch_;
  // Declared after the queues and the watch: joined before they go.
  std::vector<std::jthread> workers_;
  std::jthread bigFeeder_, normalFeeder_, closer_;
};

}  // namespace

// The open transaction of a run's writes, committed every kBatch writes.
class BatchWriter {
 public:
  // A write of the open transaction and the counter it went to.
  struct Done {
    std::string path;
    int64_t* counter;
  };

  static Result<BatchWriter> Begin(Database& db) {
    auto w = Writer::Begin(db);
    if (!w) return std::unexpected(w.error());
    return BatchWriter(db, std::move(*w));
  }

  Writer& writer() { return *w_; }

  // Counts one successful write; the kBatch-th commits and begins again.
  Status Wrote(std::string path, int64_t& counter) {
    done_.push_back({std::move(path), &counter});
    return static_cast<int64_t>(done_.size()) == kBatch ? renew() : Status{};
  }

  // After a failed write or commit: the earlier writes of the transaction
  // that went with it, now to be undone in the counts.
  std::vector<Done> takeLost() {
    if (w_->Lost() == 0 && !dropped_) return {};
    dropped_ = false;
    return std::exchange(done_, {});
  }

  // The end of a root: commits what is pending.
  Status Finish() {
    if (!done_.empty()) {
      if (auto s = renew(); !s) return s;
    }
    (void)w_->Commit();
    return {};
  }

  Status Commit() { return w_->Commit(); }

 private:
  BatchWriter(Database& db, Writer w) : db_(db), w_(std::move(w)) {}

  // Commits and begins the next transaction: the one place that does.
  Status renew() {
    if (auto s = w_->Commit(); !s) {
      dropped_ = true;
      return s;
    }
    done_.clear();
    w_.reset();
    auto next = Writer::Begin(db_);
    if (!next) return std::unexpected(next.error());
    w_.emplace(std::move(*next));
    return {};
  }

  Database& db_;
  std::optional<Writer> w_;
  std::vector<Done> done_;
  bool dropped_ = false;  // the last commit failed; done_ never landed
};

namespace {

// Every stored row by path, every field.
Result<std::unordered_map<std::string, FileMeta>> storedFiles(Database& db) {
  auto c = db.acquire();
  if (!c) return std::unexpected(c.error());
  std::unordered_map<std::string, FileMeta> out;
  // Sized up front: rehashing a map of every indexed path shows in a re-run.
  auto sized = sql::forEachRow(c->db(), "SELECT count(*) FROM files", {}, [&](const sql::Stmt& r) {
    out.reserve(static_cast<size_t>(std::max<int64_t>(0, r.int64(0))));
    return false;
  });
  if (!sized) return std::unexpected(sized.error());
  auto st = sql::Stmt::prepare(c->db(), "SELECT id, path, name, ext, mtime, size FROM files");
  if (!st) return std::unexpected(st.error());
  for (;;) {
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    FileMeta m;
    detail::readFileMeta(*st, m);
    std::string key = m.Path;
    out.insert_or_assign(std::move(key), std::move(m));
  }
  return out;
}

// Whether the index holds any file at all.
Result<bool> anyFiles(Database& db) {
  auto c = db.acquire();
  if (!c) return std::unexpected(c.error());
  bool any = false;
  auto s = sql::forEachRow(c->db(), "SELECT 1 FROM files LIMIT 1", {}, [&](const sql::Stmt&) {
    any = true;
    return false;
  });
  if (!s) return std::unexpected(s.error());
  return any;
}

}  // namespace

Result<std::unordered_map<std::string, FileMeta>> ExistingFiles(Database& db) {
  return storedFiles(db);
}

// Progress of the root being indexed: one note per candidate.
class IndexRun::RootProgress {
 public:
  RootProgress(int64_t earlier, int64_t rootCount) : earlier(earlier), rootCount(rootCount) {}
  const int64_t earlier;
  const int64_t rootCount;
  int64_t processed = 0;
};

IndexRun::IndexRun(Database& db, const IndexOptions& opts)
    : db_(db),
      opts_(opts),
      background_(opts.Automatic && !opts.FullSpeed),
      maxFileSize_(opts.MaxFileSize.value_or(opts.Settings ? opts.Settings->MaxFileSize()
                                                           : kDefaultMaxFileSize)) {
  const int cpus = std::max(1u, std::thread::hardware_concurrency());
  normalWorkers_ = std::min(cpus, opts.FullSpeed ? 16 : 8);
  if (background_) normalWorkers_ = std::min(normalWorkers_, 2);
  normalWorkers_ = std::max(normalWorkers_, 1);
  bigWorkers_ = background_ ? 1 : 2;
}

RunOutcome IndexRun::Run() {
  // One writer per index file, by whatever link it is reached: a second run,
  // from this process or another, would fail on every file with "database
  // is locked".
  auto lock = takeWriterLock();
  if (!lock) {
    if (stopping()) {
      out_.stopped = true;
    } else {
      out_.error = lock.error();
    }
    return out_;
  }
  const bool bulk = beginBulkLoad();
  // Taken back when the run returns, however it ends.
  std::optional<BulkWriting> bulkWriting;
  if (bulk) {
    if (auto w = BulkWriting::Begin(db_)) {
      bulkWriting.emplace(std::move(*w));
    } else {
      db_.logf("索引写入设置失败：%s", w.error().message.c_str());
    }
  }
  // The stored rows are read while the first root is listed: on a re-run
  // that changes nothing the two take about as long.
  knownReading_ = std::async(std::launch::async, [this] { return KnownFiles::ReadAll(db_); });
  for (size_t i = 0; i < opts_.Roots.size(); ++i) {
    const std::string& root = opts_.Roots[i];
    laterRoots_ = i + 1 < opts_.Roots.size();
    if (auto s = indexRoot(root); !s) {
      out_.error = s.error();
      return out_;
    }
    // A stopped run saw only part of the disk: nothing may be removed.
    if (stopping()) {
      db_.logf("索引已停止（程序退出），已读取的文件已保存");
      out_.stopped = true;
      return out_;
    }
  }
  if (auto s = removeVanished(); !s) {
    out_.error = s.error();
    return out_;
  }
  backfill();
  if (bulk) endBulkLoad();
  return out_;
}

Result<platform::FileLock> IndexRun::takeWriterLock() {
  const std::string path = platform::lockPathFor(db_.path());
  bool told = false;
  for (;;) {
    auto lock = platform::FileLock::TryAcquire(path);
    if (!lock) return std::unexpected(lock.error());
    if (*lock) return std::move(**lock);
    if (!opts_.WaitForOtherRun) return common::fail(kOtherRunError, common::ErrorCode::OtherRun);
    if (!told && opts_.Waiting) opts_.Waiting();
    told = true;
    // Polled, so that a stop or a closed store (the program ending) ends the wait.
    if (stopping()) return common::fail("stopped while waiting for another run");
    if (auto c = db_.acquire(); !c) return std::unexpected(c.error());
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

// The exclude list as it is now: an edit made during a run applies from
// the next root.
ExcludeList IndexRun::exclude() const {
  if (opts_.Exclude) return opts_.Exclude;
  if (opts_.Settings) return opts_.Settings->Exclude();
  return std::make_shared<const Exclusions>();
}

Status IndexRun::indexRoot(const std::string& root) {
  const ExcludeList exclude = this->exclude();
  if (isExcluded(root, *exclude)) {
    db_.logf("目录在排除名单中，跳过：%s", root.c_str());
    return {};
  }
  if (!platform::canListFolder(root)) {
    db_.logf("目录不可访问，保留原有索引：%s", root.c_str());
    out_.unreachable.push_back(root);
    return {};
  }
  db_.logf("开始索引目录：%s", root.c_str());
  if (opts_.Progress) opts_.Progress(scan_.earlier, 0, root);

  std::vector<Candidate> cands = scan(root, exclude);
  if (stopping()) return {};
  if (auto s = haveKnown(); !s) return s;
  RootProgress progress(scan_.earlier, static_cast<int64_t>(cands.size()));
  out_.stats.Scanned += progress.rootCount;

  auto batch = BatchWriter::Begin(db_);
  if (!batch) return std::unexpected(batch.error());
  Lanes lanes = classify(std::move(cands), progress);
  if (auto s = extractAndWrite(std::move(lanes), progress, *batch); !s) return s;
  if (auto s = batch->Finish(); !s) {
    countLost(*batch, s.error());
    return s;
  }

  if (stopping()) return {};
  db_.logf("目录完成：%s（候选 %lld 个）", root.c_str(),
              static_cast<long long>(progress.rootCount));
  scan_.earlier += progress.rootCount;
  return {};
}

std::vector<Candidate> IndexRun::scan(const std::string& root, const ExcludeList& exclude) {
  ScanConfig cfg;
  cfg.listingSlots = background_ ? 2 : 4;
  cfg.exclude = exclude;
  cfg.maxFileSize = maxFileSize_;
  cfg.progress = opts_.Progress;
  cfg.listFolder = opts_.ListFolder;
  cfg.stop = opts_.Stop;
  const size_t keptBefore = scan_.kept.size();
  const size_t deniedBefore = scan_.denied.size();
  auto cands = scanRoot(root, scan_, cfg);
  logListFailures(keptBefore, deniedBefore);
  return cands;
}

// Once per run and folder: a folder is listed at most once in a run, but a
// targeted update may name it and its parent.
void IndexRun::logListFailures(size_t keptBefore, size_t deniedBefore) {
  auto firstTime = [](const std::vector<std::string>& all, size_t i) {
    return std::find(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(i), all[i]) ==
           all.begin() + static_cast<std::ptrdiff_t>(i);
  };
  for (size_t i = keptBefore; i < scan_.kept.size(); ++i) {
    if (firstTime(scan_.kept, i)) db_.logf("目录不可访问，保留原有索引：%s", scan_.kept[i].c_str());
  }
  for (size_t i = deniedBefore; i < scan_.denied.size(); ++i) {
    if (firstTime(scan_.denied, i)) db_.logf("目录无权读取，移除原有索引：%s", scan_.denied[i].c_str());
  }
}

void IndexRun::note(RootProgress& p, const std::string& path) {
  ++p.processed;
  if (opts_.Progress) opts_.Progress(p.earlier + p.processed, p.earlier + p.rootCount, path);
  if (p.processed % kLogEvery == 0) {
    db_.logf("进度 %lld/%lld：%s（内存 %lld MB）", static_cast<long long>(p.processed),
                static_cast<long long>(p.rootCount), path.c_str(),
                mib(platform::residentBytes()));
    if (p.processed % kTrimEvery == 0) platform::releaseFreedMemory();
  }
}

// Unchanged files are done here; the rest go to the normal or the big-file
// lane, the priority folders first in each.
IndexRun::Lanes IndexRun::classify(std::vector<Candidate> cands, RootProgress& progress) {
  Lanes lanes;
  for (auto& c : cands) {
    KnownFiles::Row* row = known_.find(c.Path);
    if (row) row->seen = true;
    if (row && row->mtime == c.Mtime && row->size == c.Size) {
      note(progress, c.Path);
      continue;
    }
    if (c.Size > kHugeFile) db_.logf("大文件（%lld MB）：%s", mib(c.Size), c.Path.c_str());
    (c.Size > kBigFile ? lanes.big : lanes.normal).push_back(std::move(c));
  }
  cands.clear();
  cands.shrink_to_fit();
  prioritize(lanes.normal);
  prioritize(lanes.big);
  return lanes;
}

Status IndexRun::extractAndWrite(Lanes lanes, RootProgress& progress, BatchWriter& batch) {
  if (lanes.normal.empty() && lanes.big.empty()) return {};
  const std::function<void(const std::string&, int64_t, bool)> bigNote =
      [this](const std::string& path, int64_t size, bool done) {
        if (done) {
          db_.logf("大文件完成：%s", path.c_str());
        } else {
          db_.logf("开始提取大文件：%s（%lld MB）", path.c_str(), mib(size));
        }
      };
  const FileNoteFn fileNote = [this](const std::string& path, std::string_view n) {
    db_.logf("部分内容未读取：%s（%.*s）", path.c_str(), static_cast<int>(n.size()), n.data());
  };
  std::optional<common::Error> batchErr;
  ExtractPool pool(opts_.Extractor, maxFileSize_, lanes.normal, lanes.big, normalWorkers_, bigWorkers_,
                   bigNote, opts_.Slow, opts_.SlowAfter, opts_.Stop, fileNote);
  while (auto r = pool.next()) {
    note(progress, r->c.Path);
    if (batchErr) continue;  // drain so every worker ends
    if (auto s = write(*r, batch); !s) {
      countLost(batch, s.error());
      batchErr = s.error();
    }
  }
  if (batchErr) return std::unexpected(*batchErr);
  return {};
}

// Writes one extracted file; a failed write is counted and logged, and
// only a failed commit ends the run.
Status IndexRun::write(const Extracted& r, BatchWriter& batch) {
  IndexStats& stats = out_.stats;
  const std::string& path = r.c.Path;
  if (r.err && r.err->code == common::ErrorCode::TooBig) {
    // Grown past the limit since the scan: too big, as if the scan had
    // found it so; its row, if any, goes with the vanished ones.
    db_.logf("文件读取时已超过大小上限，跳过：%s", path.c_str());
    if (KnownFiles::Row* row = known_.find(path)) row->seen = false;
    return {};
  }
  if (r.err) {
    ++stats.Failed;
    db_.logf("读取失败：%s（%s）", path.c_str(), r.err->message.c_str());
  }
  const bool had = known_.find(path) != nullptr;
  if (auto s = batch.writer().Upsert(path, r.content, r.c.Mtime, r.c.Size, &r.vecs); !s) {
    // A damaged file fails every later write too: the run ends with the
    // damage, not with each file counted as failed.
    if (s.error().code == common::ErrorCode::DamagedIndex) return s;
    ++stats.Failed;
    db_.logf("写入失败：%s（%s）", path.c_str(), s.error().message.c_str());
    countLost(batch, s.error());
    return {};
  }
  int64_t& counter = had ? stats.Updated : stats.Added;
  ++counter;
  // A new row needs an entry only for a later root of the run, which may
  // list the same top folder's files again (a root inside this one); the
  // removal phase looks only for rows the scan did not see. The entries of
  // a first run's 100,000 new files in one root were a third of its memory.
  if (had || laterRoots_) {
    KnownFiles::Row& row = known_.at(path);
    row.mtime = r.c.Mtime;
    row.size = r.c.Size;
    row.seen = true;
  }
  return batch.Wrote(path, counter);
}

// The writes of a transaction that did not land are failures after all.
void IndexRun::countLost(BatchWriter& batch, const common::Error& why) {
  for (const auto& lost : batch.takeLost()) {
    --*lost.counter;
    ++out_.stats.Failed;
    db_.logf("写入失败：%s（%s）", lost.path.c_str(), why.message.c_str());
  }
}

// Rows of files under the run's roots that the scans did not find.
Status IndexRun::removeVanished() {
  if (auto s = haveKnown(); !s) return s;
  // Rows under a root that could not be read stay: the root may be a disk
  // that is only unplugged, or a share that is offline.
  std::vector<std::string> readRoots;
  for (const auto& r : opts_.Roots) {
    if (std::find(out_.unreachable.begin(), out_.unreachable.end(), r) == out_.unreachable.end()) {
      readRoots.push_back(r);
    }
  }
  return removeUnder(readRoots);
}

Status IndexRun::removeUnder(const std::vector<std::string>& roots) {
  // A folder that failed for a passing reason keeps its rows as a root does.
  std::vector<std::pair<std::string, int64_t>> gone;  // path, row id
  known_.forEach([&](std::string_view path, const KnownFiles::Row& row) {
    if (row.seen) return;
    std::string p(path);
    if (underRoot(p, roots) && !underRoot(p, scan_.kept)) gone.emplace_back(std::move(p), row.id);
  });
  if (gone.empty()) return {};
  const auto total = static_cast<int64_t>(gone.size());
  auto report = [&, last = std::chrono::steady_clock::time_point{}](int64_t done) mutable {
    if (!opts_.Removing) return;
    const auto now = std::chrono::steady_clock::now();
    if (done != 0 && done != total && now - last < std::chrono::milliseconds(250)) return;
    last = now;
    opts_.Removing(done, total);
  };
  report(0);
  auto batch = BatchWriter::Begin(db_);
  if (!batch) return std::unexpected(batch.error());
  int64_t done = 0;
  for (auto& [path, id] : gone) {
    report(++done);
    FileMeta m;
    m.ID = id;
    if (!batch->writer().Delete(m)) {
      // Still in the index: the next run tries again.
      for (const auto& lost : batch->takeLost()) --*lost.counter;
      continue;
    }
    ++out_.stats.Removed;
    known_.erase(path);
    if (auto s = batch->Wrote(std::move(path), out_.stats.Removed); !s) return s;
  }
  return batch->Commit();
}

// The stored rows, once the reading begun with the run has ended.
Status IndexRun::haveKnown() {
  if (!knownReading_.valid()) return {};
  auto k = knownReading_.get();
  if (!k) return std::unexpected(k.error());
  known_ = std::move(*k);
  return {};
}

// An empty index is filled with wide merges, and one a stopped run left
// so goes on with them (store/indexing/bulk_load.h).
bool IndexRun::beginBulkLoad() {
  auto going = InBulkLoad(db_);
  if (!going) {
    db_.logf("索引合并设置读取失败：%s", going.error().message.c_str());
    return false;
  }
  if (*going) return true;
  auto any = anyFiles(db_);
  if (!any) {
    db_.logf("索引合并设置读取失败：%s", any.error().message.c_str());
    return false;
  }
  if (*any) return false;
  if (auto s = BeginBulkLoad(db_); !s) {
    db_.logf("索引合并设置失败：%s", s.error().message.c_str());
    return false;
  }
  return true;
}

void IndexRun::endBulkLoad() {
  if (stopping()) return;
  if (auto done = EndBulkLoad(db_, opts_.Stop, opts_.Merging); !done) {
    db_.logf("索引合并失败：%s", done.error().message.c_str());
  }
}

void IndexRun::backfill() {
  // An index made before folding gets folded tables, its side index of
  // short terms among them; the plain side index need not be filled then.
  auto folded = Refold(db_, opts_.Stop, opts_.Refolding);
  if (!folded) {
    db_.logf("索引升级失败：%s", folded.error().message.c_str());
    return;
  }
  if (!*folded) return;  // stopped
  // An index made before the side index of short terms gets it filled here.
  if (auto f = FillBigrams(db_); !f) {
    db_.logf("短词索引补建失败：%s", f.error().message.c_str());
  }
  if (auto p = FillPinyin(db_); !p) {
    db_.logf("拼音索引补建失败：%s", p.error().message.c_str());
  }
  if (auto b = BackfillVectors(db_); !b) {
    db_.logf("语义向量补建失败：%s", b.error().message.c_str());
  }
}

namespace {

// The paths of a change batch, cleaned, each once, and none inside another
// (a folder's scan covers what lies in it).
std::vector<std::string> topmostPaths(const std::vector<std::string>& in) {
  std::vector<std::string> paths;
  for (const auto& p : in) {
    if (!p.empty()) paths.push_back(platform::cleanPath(p));
  }
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  std::vector<std::string> out;
  for (auto& p : paths) {
    // Sorted, an ancestor comes before everything under it, though not
    // always right before ("a/b" < "a/b c" < "a/b/x"): look back over the kept ones.
    if (std::any_of(out.begin(), out.end(),
                    [&](const std::string& a) { return underRoot(p, {a}); })) {
      continue;
    }
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

RunOutcome IndexRun::RunPaths(const std::vector<std::string>& changed) {
  auto lock = takeWriterLock();
  if (!lock) {
    if (stopping()) {
      out_.stopped = true;
    } else {
      out_.error = lock.error();
    }
    return out_;
  }
  const std::vector<std::string> paths = topmostPaths(changed);
  // Only the rows of the changed paths and of what lies under them: a
  // batch of one saved file must not read the whole index.
  if (auto s = known_.ReadUnder(db_, paths); !s) {
    out_.error = s.error();
    return out_;
  }
  const ExcludeList exclude = this->exclude();
  std::vector<Candidate> cands;
  std::vector<std::string> settled;  // paths whose rows not found again are removed
  for (const auto& p : paths) {
    if (isExcluded(p, *exclude)) {
      settled.push_back(p);  // as a run does, rows under an excluded folder go
      continue;
    }
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(p, ec);
    if (ec || st.type() == std::filesystem::file_type::not_found) {
      // Gone. Its rows go only when its folder can still be read: a path
      // that vanished with its whole disk or share keeps them.
      const std::string parent = std::filesystem::path(p).parent_path().string();
      if (platform::canListFolder(parent)) settled.push_back(p);
      continue;
    }
    settled.push_back(p);
    if (st.type() == std::filesystem::file_type::directory) {
      if (platform::skipDir(p)) continue;
      auto found = scan(p, exclude);
      cands.insert(cands.end(), std::make_move_iterator(found.begin()),
                   std::make_move_iterator(found.end()));
    } else if (auto c = fileCandidate(p, maxFileSize_)) {
      cands.push_back(std::move(*c));
    }
  }
  RootProgress progress(0, static_cast<int64_t>(cands.size()));
  out_.stats.Scanned += progress.rootCount;
  {
    auto batch = BatchWriter::Begin(db_);
    if (!batch) {
      out_.error = batch.error();
      return out_;
    }
    Lanes lanes = classify(std::move(cands), progress);
    Status s = extractAndWrite(std::move(lanes), progress, *batch);
    if (s) s = batch->Finish();
    if (!s) {
      countLost(*batch, s.error());
      out_.error = s.error();
      return out_;
    }
  }
  if (stopping()) {  // what was not listed must not lose its rows
    out_.stopped = true;
    return out_;
  }
  if (auto s = removeUnder(settled); !s) {
    out_.error = s.error();
    return out_;
  }
  const IndexStats& c = out_.stats;
  db_.logf("文件变动已更新：%lld 个路径，新增 %lld，更新 %lld，移除 %lld，失败 %lld",
              static_cast<long long>(changed.size()), static_cast<long long>(c.Added),
              static_cast<long long>(c.Updated), static_cast<long long>(c.Removed),
              static_cast<long long>(c.Failed));
  return out_;
}

}  // namespace store
