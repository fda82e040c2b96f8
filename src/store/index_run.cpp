// One indexing run: scan, classify, extract on worker threads, write
// through a single writer in transactions of 200, remove vanished files,
// backfill vectors.
#include <algorithm>
#include <cinttypes>
#include <exception>
#include <thread>

#include "common/bounded_queue.h"
#include "common/utf8.h"
#include "extract/text.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "store/scan.h"
#include "store/semantic.h"
#include "store/store.h"

namespace store {

using common::Result;

namespace {

constexpr int64_t kBigFile = 4 * 1048576;    // own lane above this
constexpr int64_t kHugeFile = 8 * 1048576;   // logged above this
// Counts rows written or deleted, not files looked at; unchanged files do not bring a commit
// nearer.
constexpr int64_t kBatch = 200;              // writes per transaction
constexpr int64_t kLogEvery = 1000;
// Tested only when a kLogEvery step is reached, so it must stay a multiple of that: 2500 would
// still trim only at 5000, 10000 and so on.
constexpr int64_t kTrimEvery = 5000;
constexpr size_t kQueueCap = 16;

// Carries its cand along because results reach the writer in the order they finish, not in lane
// order.
struct extractResult {
  cand c;
  std::string content;
  std::optional<common::Error> err;
  std::string vecs;  // encoded vectors of the name and content, computed by the worker
};

long long mib(int64_t bytes) { return static_cast<long long>(bytes / 1048576); }

// Lowercases ASCII and turns backslashes round, so C:\Users\U\Desktop\a.txt is searched as
// c:/users/u/desktop/a.txt. The slashes on both sides keep a folder such as Documents2 from
// matching.
bool hasPriority(const std::string& path) {
  std::string p = common::asciiLower(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  for (const char* dir : {"/desktop/", "/documents/", "/downloads/", "/xwechat_files/"}) {
    if (p.find(dir) != std::string::npos) return true;
  }
  return false;
}

void prioritize(std::vector<cand>& lane) {
  // Stable, so files keep their scan order within each half.
  std::stable_partition(lane.begin(), lane.end(),
                        [](const cand& c) { return hasPriority(c.path); });
}

bool underRoot(const std::string& path, const std::vector<std::string>& roots) {
  const char sep = platform::separator(platform::kNativeStyle);
  for (std::string r : roots) {
    if (!r.empty() && r.back() == sep) r.pop_back();
    if (path == r) return true;
    // The character after the root must be a separator: root /a/b covers /a/b/c but not /a/bc. A
    // root of / has become empty above and covers every path that starts with the separator.
    if (path.size() > r.size() && path.compare(0, r.size(), r) == 0 && path[r.size()] == sep) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The extraction entry with every fault caught.
Result<std::string> extractSafe(const Store::ExtractFn& fn, const std::string& path) {
  // An exception that left a worker's thread function would end the process through
  // std::terminate; as an Error it costs one file its content.
  try {
    return fn ? fn(path) : extract::Text(path);
  } catch (const std::exception& e) {
    return common::fail(std::string("extract panic: ") + e.what());
  } catch (...) {
    return common::fail("extract panic: unknown fault");
  }
}

RunOutcome Store::IndexRoots(const std::vector<std::string>& roots, bool autoRun, bool fullSpeed,
                             ProgressFn progress) {
  RunOutcome out;
  IndexStats& stats = out.stats;
  auto failWith = [&](const common::Error& e) {
    out.error = e;
    return out;
  };

  // Loaded once for all roots: it decides what is unchanged, tells added from updated, and is what
  // the removal phase walks.
  auto existingOr = Existing();
  if (!existingOr) return failWith(existingOr.error());
  std::unordered_map<std::string, FileMeta> existing = std::move(*existingOr);

  const bool background = autoRun && !fullSpeed;
  // hardware_concurrency() may return 0 when the count is unknown.
  const int cpus = std::max(1u, std::thread::hardware_concurrency());
  // With 12 processors: 12 workers at full speed, 8 for an ordinary run, 2 for an automatic one in
  // the background.
  int normalWorkers = std::min(cpus, fullSpeed ? 16 : 8);
  if (background) normalWorkers = std::min(normalWorkers, 2);
  normalWorkers = std::max(normalWorkers, 1);
  const int bigWorkers = background ? 1 : 2;

  ScanState scan;
  for (const std::string& root : roots) {
    const ExcludeList exclude = Exclude();
    if (platform::pathExcluded(root, *exclude)) {
      logf("目录在排除名单中，跳过：%s", root.c_str());
      // Nothing under this root is marked as seen by a scan of it, so the removal phase drops its
      // rows unless another root's scan finds the files.
      continue;
    }
    logf("开始索引目录：%s", root.c_str());
    // The total is 0 because the scan has not counted this root yet.
    if (progress) progress(scan.earlier, 0, root);

    ScanConfig cfg;
    cfg.listingSlots = background ? 2 : 4;
    cfg.exclude = exclude;
    cfg.maxFileSize = MaxFileSize.load();
    cfg.progress = progress;
    std::vector<cand> cands = scanRoot(root, scan, cfg);
    const int64_t rootCount = static_cast<int64_t>(cands.size());
    stats.Scanned += rootCount;
    const int64_t total = scan.earlier + rootCount;

    auto txOr = Begin();
    if (!txOr) return failWith(txOr.error());
    std::optional<Tx> tx(std::move(*txOr));

    int64_t processed = 0;
    // Called for unchanged and extracted files alike, so progress reaches the total: with 300
    // files from earlier roots and 200 here it runs from 301 to 500.
    auto note = [&](const std::string& path) {
      ++processed;
      if (progress) progress(scan.earlier + processed, total, path);
      if (processed % kLogEvery == 0) {
        logf("进度 %lld/%lld：%s（内存 %lld MB）", static_cast<long long>(processed),
             static_cast<long long>(rootCount), path.c_str(), mib(platform::residentBytes()));
        if (processed % kTrimEvery == 0) platform::releaseFreedMemory();
      }
    };

    std::vector<cand> normalLane, bigLane;
    for (auto& c : cands) {
      auto it = existing.find(c.path);
      // Any difference counts, an older mtime included, since a restored file may go back in time.
      if (it != existing.end() && it->second.Mtime == c.mtime && it->second.Size == c.size) {
        note(c.path);
        continue;
      }
      // Exactly 4 MB stays in the normal lane; 5 MB goes to the big lane without this message.
      if (c.size > kHugeFile) logf("大文件（%lld MB）：%s", mib(c.size), c.path.c_str());
      (c.size > kBigFile ? bigLane : normalLane).push_back(std::move(c));
    }
    cands.clear();
    cands.shrink_to_fit();
    prioritize(normalLane);
    prioritize(bigLane);

    int64_t batch = 0;
    std::optional<common::Error> batchErr;
    if (!normalLane.empty() || !bigLane.empty()) {
      common::BoundedQueue<cand> normalQ(kQueueCap), bigQ(kQueueCap);
      common::BoundedQueue<extractResult> results(kQueueCap);
      auto extractOne = [this](cand c) {
        extractResult r{std::move(c), {}, {}, {}};
        auto t = extractSafe(extractor_, r.c.path);
        if (t) {
          r.content = std::move(*t);
        } else {
          r.err = t.error();  // written with empty content
        }
        r.vecs = encodeVecs(fileVectors(platform::baseName(r.c.path), r.content));
        return r;
      };
      std::vector<std::jthread> workers;
      for (int i = 0; i < normalWorkers; ++i) {
        workers.emplace_back([&] {
          while (auto c = normalQ.pop()) results.push(extractOne(std::move(*c)));
        });
      }
      for (int i = 0; i < bigWorkers; ++i) {
        workers.emplace_back([&] {
          while (auto c = bigQ.pop()) {
            // Copied because the cand is moved away before the last message needs its path.
            const std::string path = c->path;
            const int64_t size = c->size;
            logf("开始提取大文件：%s（%lld MB）", path.c_str(), mib(size));
            auto r = extractOne(std::move(*c));
            logf("大文件完成：%s", path.c_str());
            results.push(std::move(r));
          }
        });
      }
      // Feeding has threads of its own because the queues are bounded: if this thread filled them
      // before popping results, the workers would block on a full results queue and the feeding
      // would never end.
      std::jthread bigFeeder([&] {
        for (auto& c : bigLane) bigQ.push(std::move(c));
        bigQ.close();
      });
      std::jthread normalFeeder([&] {
        for (auto& c : normalLane) normalQ.push(std::move(c));
        normalQ.close();
      });
      // Results may be closed only after the last worker has ended, as one may still be pushing;
      // closing it is what ends the writing loop below.
      std::jthread closer([&] {
        for (auto& w : workers) w.join();
        results.close();
      });

      while (auto r = results.pop()) {
        note(r->c.path);
        if (batchErr) continue;  // drain so every worker ends
        if (r->err) {
          // The file goes on to be written, so it counts here and again as added or updated.
          ++stats.Failed;
          logf("读取失败：%s（%s）", r->c.path.c_str(), r->err->message.c_str());
        }
        // Asked before existing[...] below inserts the path, or every file would count as updated.
        const bool had = existing.count(r->c.path) > 0;
        if (auto s = upsertTx(*tx, r->c.path, r->content, r->c.mtime, r->c.size, &r->vecs); !s) {
          ++stats.Failed;
          logf("写入失败：%s（%s）", r->c.path.c_str(), s.error().message.c_str());
          continue;
        }
        ++(had ? stats.Updated : stats.Added);
        // Kept current so that a later, overlapping root finds the file unchanged and does not
        // extract it again.
        FileMeta& m = existing[r->c.path];
        m.Path = r->c.path;
        m.Mtime = r->c.mtime;
        m.Size = r->c.size;
        if (++batch == kBatch) {
          batch = 0;
          if (auto s = tx->Commit(); !s) {
            batchErr = s.error();
            continue;
          }
          // The finished transaction is destroyed before Begin() opens the next, so the two never
          // overlap.
          tx.reset();
          auto next = Begin();
          if (!next) {
            batchErr = next.error();
            continue;
          }
          tx.emplace(std::move(*next));
        }
      }
    }
    // Looked at only here, after the block's end has joined all threads using its queues.
    if (batchErr) return failWith(*batchErr);
    // The last, partial batch: of 450 writes, 400 were committed in the loop and 50 remain.
    if (batch != 0) {
      if (auto s = tx->Commit(); !s) return failWith(s.error());
      tx.reset();
      auto next = Begin();
      if (!next) return failWith(next.error());
      tx.emplace(std::move(*next));
    }
    (void)tx->Commit();
    tx.reset();

    logf("目录完成：%s（候选 %lld 个）", root.c_str(), static_cast<long long>(rootCount));
    scan.earlier += rootCount;
  }

  // Removal phase: rows of files under the run's roots that were not found.
  {
    auto txOr = Begin();
    if (!txOr) return failWith(txOr.error());
    std::optional<Tx> tx(std::move(*txOr));
    int64_t batch = 0;
    for (auto it = existing.begin(); it != existing.end();) {
      // Rows outside this run's roots are kept: not being seen says nothing about them.
      if (scan.seen.count(it->first) || !underRoot(it->first, roots)) {
        ++it;
        continue;
      }
      // A row that cannot be deleted stays and is not counted; the run goes on.
      if (!deleteTx(*tx, it->second)) {
        ++it;
        continue;
      }
      ++stats.Removed;
      it = existing.erase(it);
      if (++batch == kBatch) {
        batch = 0;
        if (auto s = tx->Commit(); !s) return failWith(s.error());
        tx.reset();
        auto next = Begin();
        if (!next) return failWith(next.error());
        tx.emplace(std::move(*next));
      }
    }
    if (auto s = tx->Commit(); !s) return failWith(s.error());
  }

  // A failure here is only logged, as the files themselves are already committed.
  if (auto b = BackfillVectors(); !b) logf("语义向量补建失败：%s", b.error().message.c_str());
  return out;
}

}  // namespace store
