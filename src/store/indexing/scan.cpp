#include "store/indexing/scan.h"

#include <condition_variable>
#include <deque>
#include <thread>

#include "extract/text.h"
#include "platform/paths.h"

namespace store {
namespace {

// By its name alone, whether a file may be indexed: never an Office lock file.
bool candidateName(std::string_view name) {
  if (name.starts_with("~$")) return false;
  return extract::isSupportedExt(extract::formatExt(name));
}

std::optional<Candidate> candidateOf(std::string path, const std::optional<platform::FileStat>& st,
                                     int64_t maxFileSize) {
  if (!st || !st->regular || st->size > maxFileSize) return std::nullopt;
  return Candidate{std::move(path), st->mtime, st->size};
}

// The folders still to list and the number being listed; the scan is done
// when both are zero.
class FolderQueue {
 public:
  void push(std::string dir) {
    std::lock_guard lock(mu_);
    dirs_.push_back(std::move(dir));
    cv_.notify_one();
  }

  // Blocks until a folder is ready; nothing once the whole scan is done.
  std::optional<std::string> take() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !dirs_.empty() || busy_ == 0; });
    if (dirs_.empty()) return std::nullopt;
    std::string d = std::move(dirs_.front());
    dirs_.pop_front();
    ++busy_;
    return d;
  }

  void finished() {
    std::lock_guard lock(mu_);
    --busy_;
    if (busy_ == 0 && dirs_.empty()) cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::string> dirs_;
  int busy_ = 0;
};

class RootScan {
 public:
  RootScan(ScanState& state, const ScanConfig& cfg) : state_(state), cfg_(cfg) {}

  std::vector<Candidate> run(const std::string& root) {
    if (auto key = platform::dirKey(root)) {
      std::lock_guard lock(state_.mu);
      state_.visited.insert(*key);  // the root itself is never refused
    }
    queue_.push(root);
    {
      std::vector<std::jthread> workers;
      const int n = cfg_.listingSlots > 0 ? cfg_.listingSlots : 1;
      for (int i = 0; i < n; ++i) {
        workers.emplace_back([this] {
          while (auto dir = queue_.take()) {
            scanDir(*dir);
            queue_.finished();
          }
        });
      }
    }
    return std::move(cands_);
  }

 private:
  void scanDir(const std::string& dir) {
    if (cfg_.stop && cfg_.stop->load()) return;  // the queue drains without listing
    auto entries = cfg_.listFolder ? cfg_.listFolder(dir) : platform::listFolderWhy(dir, candidateName);
    if (!entries) {
      noteFailure(dir, entries.error());
      return;
    }
    std::vector<Candidate> found;
    for (auto& e : *entries) {
      if (e.kind == platform::EntryKind::Folder) {
        enterFolder(platform::joinPath(dir, e.name));
      } else if (e.kind == platform::EntryKind::File) {
        // A stat comes only with a name the listing already found indexable.
        if (!e.stat && !candidateName(e.name)) continue;
        std::string full = platform::joinPath(dir, e.name);
        if (cfg_.exclude && isFileExcluded(full, *cfg_.exclude)) continue;
        const auto st = e.stat ? e.stat : platform::statEntry(full);
        if (auto c = candidateOf(std::move(full), st, cfg_.maxFileSize)) found.push_back(std::move(*c));
      }
      // Links are never followed, and devices, pipes and sockets are not files.
    }
    addFiles(std::move(found));
  }

  // A folder gone since its parent was listed is simply gone; the others
  // are told to the run, which decides about their rows.
  void noteFailure(const std::string& dir, platform::ListFailure why) {
    if (why == platform::ListFailure::Gone) return;
    std::lock_guard lock(state_.mu);
    (why == platform::ListFailure::Denied ? state_.denied : state_.kept).push_back(dir);
  }

  void enterFolder(std::string full) {
    if (platform::skipDir(full)) return;
    if (cfg_.exclude && isExcluded(full, *cfg_.exclude)) return;
    const auto key = platform::dirKey(full);
    {
      std::lock_guard lock(state_.mu);  // checking and adding the key is one step
      if (key && !state_.visited.insert(*key).second) return;
      if (count_ > kMaxCandidatesPerRoot) return;
    }
    queue_.push(std::move(full));
  }

  // A folder's files in one step: the listing workers share the lock. The
  // n-th candidate of the root, for every n a multiple of the report
  // interval, is reported once the lock is let go.
  void addFiles(std::vector<Candidate> found) {
    if (found.empty()) return;
    std::vector<std::pair<int64_t, std::string>> reports;
    {
      std::lock_guard lock(state_.mu);
      for (auto& c : found) {
        if (++count_ % kScanProgressEvery == 0 && cfg_.progress) reports.emplace_back(count_, c.Path);
        cands_.push_back(std::move(c));
      }
    }
    for (const auto& [n, path] : reports) cfg_.progress(state_.earlier + n, 0, path);
  }

  ScanState& state_;
  const ScanConfig& cfg_;
  FolderQueue queue_;
  std::vector<Candidate> cands_;  // guarded by state_.mu
  int64_t count_ = 0;        // guarded by state_.mu
};

}  // namespace

std::optional<Candidate> fileCandidate(const std::string& path, int64_t maxFileSize) {
  if (!candidateName(platform::baseName(path))) return std::nullopt;
  return candidateOf(path, platform::statEntry(path), maxFileSize);
}

std::vector<Candidate> scanRoot(const std::string& root, ScanState& state, const ScanConfig& cfg) {
  return RootScan(state, cfg).run(root);
}

}  // namespace store
