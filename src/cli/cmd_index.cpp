/*
 * Runs the index command: it checks the arguments, opens the store, indexes the roots, then
 * recognises scanned pages unless told not to, and with --watch goes on watching. The store
 * reports back through callbacks that feed one ProgressLine, which redraws a single terminal line
 * under a mutex. Progress and errors go to standard error, summaries to standard output. The
 * progress line is cleared before a summary is printed, so the two do not run together.
 */
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/index_watch.h"
#include "common/strfmt.h"
#include "platform/index_log.h"
#include "store/indexing/index_run.h"
#include "store/indexing/run_settings.h"
#include "store/store.h"

namespace cli {
namespace {

// Live progress on a terminal, at most ten updates a second, from any thread.
class ProgressLine {
 public:
  explicit ProgressLine(bool enabled) : enabled_(enabled), start_(Clock::now()) {}

  // A thread that finds the lock taken drops its update instead of waiting, so drawing does not
  // hold up the indexing.
  void update(int64_t done, int64_t total, const std::string& path) {
    if (!enabled_) return;
    std::unique_lock lock(mu_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    auto now = Clock::now();
    // Within 100 ms of the last drawing, 50 of 200 is skipped, but 200 of 200 passes so the final
    // count can show.
    if (now - last_ < std::chrono::milliseconds(100) && !(total > 0 && done == total)) return;
    last_ = now;
    done_ = done;
    total_ = total;
    lastPath_ = path;
    draw();
  }

  // A file read for a long time is named with its seconds until it is done.
  void slow(const std::string& path, int seconds) {
    if (!enabled_) return;
    // Unlike update, this waits for the lock and ignores the time limit. The path stays set, so
    // later updates keep drawing it until a call changes it; an empty path brings back the plain
    // count.
    std::lock_guard lock(mu_);
    slowPath_ = path;
    slowSeconds_ = seconds;
    draw();
  }

  void removing(int64_t done, int64_t total) {
    counted("removing entries of deleted or excluded files", done, total);
  }

  void refolding(int64_t done, int64_t total) {
    counted("upgrading the index to match across widths and scripts", done, total);
  }

  void recognising(int64_t done, int64_t total) { counted("recognising scanned pages and images", done, total); }

  void merging(int64_t mb) {
    phase(common::strfmt("merging the index for faster searches: %lld MB", static_cast<long long>(mb)));
  }

  // Erases the line so that the next output starts in a clean column. Nothing is sent if nothing
  // was drawn, which keeps escape codes out of redirected output.
  void finish() {
    std::lock_guard lock(mu_);
    if (drawn_) std::fputs("\r\033[K", stderr);
  }

  double seconds() const {
    return std::chrono::duration<double>(Clock::now() - start_).count();
  }

 private:
  // A phase after the files are read: "what: done/total" in place.
  void counted(const char* what, int64_t done, int64_t total) {
    phase(common::strfmt("%s: %lld/%lld", what, static_cast<long long>(done),
                         static_cast<long long>(total)));
  }

  // Draws at once, without the time limit of update, and leaves the stored file counts alone.
  void phase(const std::string& line) {
    if (!enabled_) return;
    std::lock_guard lock(mu_);
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }

  using Clock = std::chrono::steady_clock;

  static std::string tail(const std::string& path) {
    // Keeps the end of the path, where the file name is. A path of 61 bytes becomes "..." plus its
    // last 57, 60 in all.
    return path.size() > 60 ? "..." + path.substr(path.size() - 57) : path;
  }

  // The caller must hold mu_. A slow file takes precedence over the counts, and a total of 0 means
  // the scan is still finding files.
  void draw() {
    const auto done = static_cast<long long>(done_), total = static_cast<long long>(total_);
    if (!slowPath_.empty()) {
      std::fprintf(stderr, "\r\033[Kindexing: %lld/%lld  still reading (%d s) %s", done, total,
                   slowSeconds_, tail(slowPath_).c_str());
    } else if (total == 0) {
      std::fprintf(stderr, "\r\033[Kscanning: %lld files found  %s", done, tail(lastPath_).c_str());
    } else {
      std::fprintf(stderr, "\r\033[Kindexing: %lld/%lld  %s", done, total, tail(lastPath_).c_str());
    }
    std::fflush(stderr);
    drawn_ = true;
  }

  // These two are const and can be read without the lock; the mutable fields below belong to mu_.
  const bool enabled_;
  const Clock::time_point start_;
  std::mutex mu_;
  Clock::time_point last_{};
  bool drawn_ = false;
  int64_t done_ = 0, total_ = 0;
  std::string lastPath_, slowPath_;
  int slowSeconds_ = 0;
};

// The recognition lane to its end: scanned pages and images made
// searchable, with a progress line of its own and a summary.
int recognise(store::Store& s, ProgressLine& progress) {
  // Nothing here sets it, so the lane runs until it finishes or fails. It must outlive the
  // Recognise call, which holds its address.
  std::atomic<bool> stop{false};
  store::RecognitionHooks hooks;
  hooks.stop = &stop;
  hooks.progress = [&](int64_t done, int64_t total, const std::string&) { progress.recognising(done, total); };
  const auto start = std::chrono::steady_clock::now();
  auto t = s.Recognise(hooks);
  progress.finish();
  if (!t) return runtimeError(t.error().message);
  // With nothing recognised, no summary is printed and the command still succeeds.
  if (t->files > 0) {
    std::printf("recognised %lld pages in %lld files, failed %lld in %.1f s\n", static_cast<long long>(t->pages),
                static_cast<long long>(t->files), static_cast<long long>(t->failed),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return 0;
}

}  // namespace

int runIndex(const std::vector<std::string>& args) {
  auto p = parseArgs(args, {"db", "exclude", "exclude-pattern", "max-file-mb"}, {"auto", "full-speed", "wait", "watch", "no-ocr"});
  if (!p) return usageError(p.error().message);
  if (p->positional.empty()) return usageError("index needs at least one ROOT folder");

  int64_t maxMb = 64;
  if (auto v = p->value("max-file-mb")) {
    const char* end = v->data() + v->size();
    // from_chars stops at the first character that is no digit, so comparing next with end refuses
    // "64x". An empty value fails with an error code.
    auto [next, ec] = std::from_chars(v->data(), end, maxMb);
    if (ec != std::errc() || next != end || maxMb < 1 || maxMb > store::kMaxFileMBCeiling) {
      return usageError("--max-file-mb must be a whole number of MiB from 1 to " +
                        std::to_string(store::kMaxFileMBCeiling));
    }
  }

  // A file given as a root is a mistake in the command, not a folder that
  // is away for now: refuse it before anything is opened.
  for (const auto& r : p->positional) {
    std::error_code ec;
    if (std::filesystem::exists(r, ec) && !std::filesystem::is_directory(r, ec)) {
      return usageError("ROOT must be a folder: " + r);
    }
  }

  const std::string db = dbPath(*p);
  auto st = store::Store::Open(db);
  if (!st && store::IsDamaged(st.error())) return runtimeError(damagedMessage(db, st.error()));
  if (!st) return runtimeError(st.error().message);
  store::Store& s = **st;

  std::vector<std::string> roots;
  for (const auto& r : p->positional) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(r, ec);
    // The path is normalised as text, without resolving links: from /home, "docs/../src" becomes
    // /home/src. If no absolute path can be formed, the word is kept as typed.
    roots.push_back(ec ? r : abs.lexically_normal().string());
  }
  store::Exclusions excluded;
  if (auto it = p->values.find("exclude"); it != p->values.end()) {
    for (const auto& e : it->second) {
      std::error_code ec;
      auto abs = std::filesystem::absolute(e, ec);
      excluded.folders.push_back(ec ? e : abs.lexically_normal().string());
    }
  }
  if (auto it = p->values.find("exclude-pattern"); it != p->values.end()) {
    for (const auto& e : it->second) {
      if (e.empty()) return usageError("--exclude-pattern needs a pattern such as *.tmp");
      excluded.patterns.push_back(e);
    }
  }

  // The path is made absolute first because a bare "index.db" has an empty parent. The log thus
  // lies beside the index, wherever --db points.
  const std::string logPath =
      (std::filesystem::absolute(db).parent_path() / platform::kIndexLogName).string();
  // logPath is captured by copy: the store is declared earlier and so is destroyed later than this
  // local string.
  s.SetLogf([logPath](const std::string& line) { platform::appendLogLine(logPath, line); });

  // Tests standard error, where the line is drawn, so progress still shows when standard output is
  // redirected.
  ProgressLine progress(::isatty(STDERR_FILENO) != 0);
  store::IndexOptions opts;
  // roots is empty from here on; later code reads opts.Roots.
  opts.Roots = std::move(roots);
  opts.Automatic = p->flag("auto");
  opts.FullSpeed = p->flag("full-speed");
  opts.WaitForOtherRun = p->flag("wait");
  opts.Waiting = [&] {
    std::fprintf(stderr, "fsearch-cli: another index run is using %s; waiting for it\n", db.c_str());
  };
  // MiB to bytes: the default 64 gives 67108864.
  opts.MaxFileSize = maxMb * 1048576;
  opts.Exclude = std::make_shared<const store::Exclusions>(std::move(excluded));
  // The callbacks refer to locals of this function. That holds because both the run and the watch
  // end before it returns.
  opts.Progress = [&](int64_t done, int64_t total, const std::string& path) {
    progress.update(done, total, path);
  };
  opts.Removing = [&](int64_t done, int64_t total) { progress.removing(done, total); };
  opts.Refolding = [&](int64_t done, int64_t total) { progress.refolding(done, total); };
  opts.Merging = [&](int64_t mb) { progress.merging(mb); };
  opts.Slow = [&](const std::string& path, int seconds) { progress.slow(path, seconds); };
  // Watching starts before the first run, so changes made during it are
  // applied after it.
  std::unique_ptr<IndexWatch> watch;
  if (p->flag("watch")) {
    // Both paths are absolute: the log path was built from an absolute folder above.
    std::vector<std::string> own = {std::filesystem::absolute(db).lexically_normal().string(),
                                     logPath};
    auto w = IndexWatch::Start(opts, std::move(own));
    if (!w) return runtimeError(w.error().message);
    watch = std::move(*w);
  }
  auto out = s.IndexRoots(opts);
  // The line has to go before any of the messages below.
  progress.finish();
  // A run refused at the start, or ended by a damaged index, did nothing
  // a summary could report.
  if (out.error && out.error->code == common::ErrorCode::OtherRun) {
    return runtimeError("another index run is using " + db +
                        "; try again when it has finished, or pass --wait");
  }
  if (out.error && store::IsDamaged(*out.error)) return runtimeError(damagedMessage(db, *out.error));
  const auto& c = out.stats;
  std::printf("scanned %lld, added %lld, updated %lld, removed %lld, failed %lld in %.1f s\n",
              static_cast<long long>(c.Scanned), static_cast<long long>(c.Added),
              static_cast<long long>(c.Updated), static_cast<long long>(c.Removed),
              static_cast<long long>(c.Failed), progress.seconds());
  // Reported after the summary and not fatal by itself; only losing every root is, as checked
  // below.
  for (const auto& r : out.unreachable) {
    std::fprintf(stderr, "fsearch-cli: cannot read %s; its index entries are kept\n", r.c_str());
  }
  if (out.error) return runtimeError(out.error->message);
  // There is at least one root, so equal sizes mean that none was readable. One unreadable root of
  // three lets the command go on.
  if (out.unreachable.size() == opts.Roots.size()) return runtimeError("no root could be read");
  if (!p->flag("no-ocr")) {
    // A failed recognition ends the command here, before any watching.
    if (int rc = recognise(s, progress); rc != 0) return rc;
  }
  // Reuses the same open store and options, so later runs keep the same exclusions, limits and
  // progress line.
  if (watch) return watch->run(s, opts);
  return 0;
}

}  // namespace cli
