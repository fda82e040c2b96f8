// Watching folders: how soon a change is searchable, what watching many
// folders costs while nothing changes, and what a burst of new files costs
// against a run that indexes the same files, measured in the same process.
//
//   watch_bench latency [N]        N changes (create, change, rename, delete in turn,
//                                  default 50): seconds until the search shows each
//   watch_bench idle [FOLDERS] [S] watch FOLDERS folders (default 10000) for S seconds
//                                  (default 60): extra memory and processor time
//   watch_bench burst [FILES]      FILES new files (default 5000) dropped into a watched
//                                  folder, against a run over the same files; searches
//                                  answer meanwhile
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/memory.h"
#include "store/indexing/index_run.h"
#include "store/store.h"
#include "store/indexing/watch.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Sums user and system time over all threads of the process, so work done by the watch, the
// Applier thread and the searcher counts too, not just that of the calling thread.
double cpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Picks the nearest rank instead of interpolating: 50 samples with p = 0.95 give 0.95 * 49 + 0.5 =
// 47.05, so index 47 of the sorted values. The min keeps the index inside the vector, and an empty
// vector gives 0. The vector is taken by value because sorting must not reorder the caller's
// samples.
double pct(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

// The process id in the name keeps concurrent runs apart, and a leftover folder of the same name
// is emptied first. Removing the folder afterwards is up to the caller.
std::string tempDir(const char* tag) {
  auto p = fs::temp_directory_path() / (std::string("watch-bench-") + tag + "-" +
                                        std::to_string(::getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

// The stream is a temporary, so the file is flushed and closed when the statement ends, before any
// timing loop starts looking for it. An existing file is replaced.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A watch whose batches are applied one after another, as the program does.
class Applier {
 public:
  explicit Applier(store::Store& s) : s_(s) {
    thread_ = std::jthread([this](std::stop_token stop) {
      for (;;) {
        std::vector<std::string> paths, rescan;
        {
          std::unique_lock lock(mu_);
          // The condition variable knows nothing of the stop token, so a stop request is noticed
          // here only after a notify. Stop is tested before the pending paths, which means paths
          // still queued at shutdown are dropped.
          cv_.wait(lock, [&] { return stop.stop_requested() || !paths_.empty() || !rescan_.empty(); });
          if (stop.stop_requested()) return;
          // Both sets are emptied under the lock, but indexing runs after it is released. The
          // handler can therefore keep adding during a long update, and whatever gathers meanwhile
          // forms the next round, with repeated paths merged by the set.
          paths.assign(paths_.begin(), paths_.end());
          paths_.clear();
          rescan.assign(rescan_.begin(), rescan_.end());
          rescan_.clear();
        }
        if (!rescan.empty()) {
          std::fprintf(stderr, "events lost: a run of %s\n", rescan[0].c_str());
          (void)s_.IndexRoots({.Roots = rescan, .Automatic = true});
        }
        auto out = s_.IndexPaths(paths, {.Automatic = true});
        if (out.error) std::fprintf(stderr, "update: %s\n", out.error->message.c_str());
        std::lock_guard lock(mu_);
        ++applied_;
        cv_.notify_all();
      }
    });
  }
  // Taking the mutex before notifying closes the gap between the thread's test of the predicate
  // and its going to sleep, where a notify would be lost and the join would hang. The join itself
  // happens when thread_ is destroyed, after any update in progress has finished.
  ~Applier() {
    thread_.request_stop();
    {
      std::lock_guard lock(mu_);
      cv_.notify_all();
    }
  }
  // The handler holds a bare this, so the Applier must outlive the watch that calls it. Callers
  // declare the watch after the Applier, and reverse destruction order then ends the watch first.
  store::ChangeWatch::Handler handler() {
    return [this](store::ChangeBatch b) {
      std::lock_guard lock(mu_);
      paths_.insert(b.paths.begin(), b.paths.end());
      rescan_.insert(b.rescan.begin(), b.rescan.end());
      cv_.notify_all();
    };
  }

 private:
  store::Store& s_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::set<std::string> paths_, rescan_;
  int applied_ = 0;
  // Declared last so that it is destroyed, and joined, before the mutex, condition variable and
  // sets its loop uses.
  std::jthread thread_;
};

// An empty path accepts a hit in any file. A failed search counts as no hit, and only the first 10
// hits are looked at.
bool hasHit(store::Store& s, const std::string& word, const std::string& path) {
  auto hits = s.Search(word, {.Limit = 10, .WithContent = false});
  if (!hits) return false;
  for (const auto& h : *hits) {
    if (path.empty() || h.Path == path) return true;
  }
  return false;
}

int latency(int n) {
  const std::string root = tempDir("latency");
  const std::string docs = root + "/Documents";
  fs::create_directories(docs);
  for (int i = 0; i < 200; ++i) writeFile(docs + "/old" + std::to_string(i) + ".txt", "old text " + std::to_string(i));
  auto st = store::Store::Open(root + "/index.db");
  if (!st) return 1;
  store::Store& s = **st;
  s.IndexRoots({.Roots = {docs}});
  Applier applier(s);
  auto w = store::ChangeWatch::Start({}, applier.handler());
  if (!w) return 1;
  (*w)->setRoots({docs});
  (*w)->waitApplied(std::chrono::seconds(60));
  std::vector<double> secs;
  std::string current;  // the path of the file being changed
  for (int i = 0; i < n; ++i) {
    // Four consecutive changes share a word, since they act on one file: i = 4 to 7 create,
    // change, rename and delete the file holding zqxw1mark.
    const std::string word = "zqxw" + std::to_string(i / 4) + "mark";
    const auto t0 = Clock::now();
    std::function<bool()> done;
    switch (i % 4) {
      case 0:
        current = docs + "/new" + std::to_string(i) + ".txt";
        writeFile(current, "fresh " + word);
        done = [&] { return hasHit(s, word, current); };
        break;
      case 1:
        writeFile(current, "fresh " + word + " changed kpvy" + std::to_string(i));
        // The new word is captured by value because it is a temporary; word and current are
        // captured by reference and outlive the polling below.
        done = [&, w2 = "kpvy" + std::to_string(i)] { return hasHit(s, w2, current); };
        break;
      case 2: {
        const std::string to = current + ".renamed.txt";
        fs::rename(current, to);
        current = to;
        // The content is unchanged by a rename, so the old word must now be found under the new
        // path.
        done = [&] { return hasHit(s, word, current); };
        break;
      }
      default:
        fs::remove(current);
        done = [&] { return !hasHit(s, word, ""); };
        break;
    }
    while (!done() && since(t0) < 60) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A change that never shows is recorded at about 60 s and raises the maximum instead of
    // stopping the run. Polling every 20 ms limits the resolution.
    secs.push_back(since(t0));
  }
  const double med = pct(secs, 0.5), p95 = pct(secs, 0.95);
  std::printf("latency over %d changes: median %.2f s, p95 %.2f s, max %.2f s\n", n, med, p95,
              pct(secs, 1.0));
  std::printf("  median / 5 s target = %.2f; median / 2 s settle time = %.2f\n", med / 5, med / 2);
  fs::remove_all(root);
  return 0;
}

int idle(int folders, int seconds) {
  const std::string root = tempDir("idle");
  const int per = 100;
  // Spreads the folders 100 to a parent: i = 250 becomes d2/e50.
  for (int i = 0; i < folders; ++i) fs::create_directories(root + "/d" + std::to_string(i / per) + "/e" + std::to_string(i % per));
  // Called before both memory readings so that they are taken on the same footing.
  platform::releaseFreedMemory();
  const int64_t before = platform::residentBytes();
  // No store is opened here and the batches are discarded, so the figures cover the watch without
  // any indexing.
  auto w = store::ChangeWatch::Start({}, [](store::ChangeBatch b) {
    if (!b.limited.empty()) std::fprintf(stderr, "watch limit reached under %s\n", b.limited[0].c_str());
  });
  if (!w) return 1;
  const auto t0 = Clock::now();
  (*w)->setRoots({root});
  (*w)->waitApplied(std::chrono::minutes(5));
  const double setup = since(t0);
  platform::releaseFreedMemory();
  const int64_t after = platform::residentBytes();
  // Read after setup, which keeps the cost of adding the watches out of the idle figure.
  const double cpu0 = cpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = cpuSeconds() - cpu0;
  const double mb = static_cast<double>(after - before) / 1048576.0;
  std::printf("watching %d folders: set up in %.2f s, extra memory %.1f MB (/ 20 MB budget = %.2f)\n",
              folders + 1, setup, mb, mb / 20);
  std::printf("  processor time while idle for %d s: %.3f s (%.4f%% of one core)\n", seconds, cpu,
              cpu * 100 / seconds);
  w->reset();
  fs::remove_all(root);
  return 0;
}

// The number makes each text different, and the padding varies its length from 200 to 699 letters.
// Every body contains the word the burst's searcher looks for.
std::string body(int i) {
  return "文件 " + std::to_string(i) + " 的内容：合同 价格 报告 季度 收入 成本 项目 客户 研发 部门 " +
         std::string(static_cast<size_t>(200 + i % 500), 'x');
}

int burst(int files) {
  const std::string root = tempDir("burst");
  const std::string src = root + "/archive";
  fs::create_directories(src);
  for (int i = 0; i < files; ++i) {
    fs::create_directories(src + "/p" + std::to_string(i / 100));
    writeFile(src + "/p" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt", body(i));
  }
  // Baseline: a background run over the same files in a fresh index.
  double runCpu, runWall;
  {
    // Each half has its own copy of the files and its own database, so the second cannot profit
    // from the first one's index.
    const std::string docs = root + "/run/Documents";
    fs::create_directories(docs);
    fs::copy(src, docs + "/archive", fs::copy_options::recursive);
    auto st = store::Store::Open(root + "/run.db");
    if (!st) return 1;
    const double c0 = cpuSeconds();
    const auto t0 = Clock::now();
    auto out = (*st)->IndexRoots({.Roots = {docs}, .Automatic = true});
    runWall = since(t0);
    runCpu = cpuSeconds() - c0;
    std::printf("run of %lld files: %.2f s, processor %.2f s\n",
                static_cast<long long>(out.stats.Added), runWall, runCpu);
  }
  // The same files unpacked into a watched folder.
  const std::string docs = root + "/watched/Documents";
  fs::create_directories(docs);
  auto st = store::Store::Open(root + "/watched.db");
  if (!st) return 1;
  store::Store& s = **st;
  Applier applier(s);
  auto w = store::ChangeWatch::Start({}, applier.handler());
  if (!w) return 1;
  (*w)->setRoots({docs});
  (*w)->waitApplied(std::chrono::seconds(60));
  // Searches meanwhile, as the window would make them.
  std::atomic<bool> stop{false};
  // Written only by the searcher thread and without a lock, so it may be read only after the join.
  std::vector<double> searchSecs;
  std::jthread searcher([&] {
    while (!stop.load()) {
      const auto t0 = Clock::now();
      (void)s.Search("合同", {.Limit = 200, .WithContent = false});
      searchSecs.push_back(since(t0));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // The clocks start before the copy, so the burst's figures include copying and the searches,
  // whereas the baseline's copy was made before its clocks started.
  const double c0 = cpuSeconds();
  const auto t0 = Clock::now();
  fs::copy(src, docs + "/archive", fs::copy_options::recursive);
  // Done when the index counts as many documents as were dropped in. A failed count reads as 0 and
  // keeps the loop waiting, up to 600 s.
  while (s.Count().value_or(0) < files && since(t0) < 600) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const double wall = since(t0);
  const double cpu = cpuSeconds() - c0;
  stop = true;
  searcher.join();
  std::printf("burst of %lld files into a watched folder: %.2f s, processor %.2f s\n",
              static_cast<long long>(s.Count().value_or(0)), wall, cpu);
  std::printf("  processor / run's = %.2f (target at most 1.3); wall / run's = %.2f (includes the 2 s settle)\n",
              cpu / runCpu, wall / runWall);
  std::printf("  searches meanwhile: %zu, median %.3f s, p95 %.3f s, max %.3f s\n",
              searchSecs.size(), pct(searchSecs, 0.5), pct(searchSecs, 0.95), pct(searchSecs, 1.0));
  // Ends the watch while the Applier still exists and before the tree is deleted, so the clean-up
  // is not handled as a burst of changes.
  w->reset();
  fs::remove_all(root);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  // A missing argument takes the default, while text that is not a number becomes 0 through atoi.
  auto num = [&](int i, int def) { return argc > i ? std::atoi(argv[i]) : def; };
  if (what == "latency") return latency(num(2, 50));
  if (what == "idle") return idle(num(2, 10000), num(3, 60));
  if (what == "burst") return burst(num(2, 5000));
  std::fprintf(stderr, "usage: watch_bench latency [N] | idle [FOLDERS] [SECONDS] | burst [FILES]\n");
  return 2;
}
