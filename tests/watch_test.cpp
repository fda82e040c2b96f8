// Watching folders: the debounce, targeted updates of changed paths, and
// the watch over real folders handing out batches.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "platform/folder_watcher.h"
#include "store/indexing/index_run.h"
#include "store/store.h"
#include "store/indexing/watch.h"
#include "store_fixture.h"
#include "store_seed.h"
#include "test_util.h"

using testutil::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Paths = std::set<std::string>;
using Clock = store::Debouncer::Clock;

// ---- Debounce -------------------------------------------------------------

TEST(Debouncer, PiecesOfOneWriteGiveOneUpdateAfterItSettles) {
  // Two seconds of quiet settle a path, and ten seconds is the longest wait. The test passes every
  // time in by hand, so it doesn't sleep and its limits are exact to the millisecond.
  store::Debouncer d(2s, 10s);
  const auto t0 = Clock::time_point{} + 1h;
  for (int i = 0; i < 10; ++i) {
    // Each add restarts the quiet period. The take 50 ms later finds the path still unsettled and
    // must leave it pending.
    d.add("/w/a.txt", t0 + i * 100ms);
    EXPECT_TRUE(d.take(t0 + i * 100ms + 50ms).empty());
  }
  // The tenth and last add is at t0 + 9 * 100 ms, so the path is due at t0 + 2900 ms.
  const auto last = t0 + 900ms;
  // One millisecond short of the quiet period still gives nothing; the limit itself, tested below,
  // counts as settled.
  EXPECT_TRUE(d.take(last + 1999ms).empty());
  EXPECT_EQ(*d.nextDue(), last + 2s);
  EXPECT_EQ(d.take(last + 2s), (std::vector<std::string>{"/w/a.txt"}));
  EXPECT_TRUE(d.empty());
  EXPECT_FALSE(d.nextDue());
}

TEST(Debouncer, BurstIsOneBatchAndEndlessWritesDoNotHoldBackOthers) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int>> events;  // path, ms
    // The longest time a path may be held back, counted from its first event.
    int maxWaitMs;
    int takeAt;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"burst waits for quiet", {{"/a", 0}, {"/b", 1500}, {"/c", 3000}}, 10000, 4000, {}},
      {"burst after quiet", {{"/a", 0}, {"/b", 1500}, {"/c", 3000}}, 10000, 5000, {"/a", "/b", "/c"}},
      // A log written every 500 ms never settles; after the longest wait the
      // quiet file goes on its own.
      {"longest wait",
       {{"/log", 0}, {"/doc", 100}, {"/log", 500}, {"/log", 1000}, {"/log", 1500}, {"/log", 2000},
        {"/log", 2500}, {"/log", 3000}},
       3000, 3100, {"/doc"}},
  };
  for (const auto& c : cases) {
    store::Debouncer d(2s, std::chrono::milliseconds(c.maxWaitMs));
    const auto t0 = Clock::time_point{} + 1h;
    // All events go in before the single take. At 4000 ms /c has been quiet for only 1000 ms and
    // holds back /a and /b too; at 5000 ms it reaches 2000 ms and all three go. In the last case
    // /doc has waited 3100 - 100 = 3000 ms and goes, while /log, written 100 ms earlier, stays
    // behind.
    for (const auto& [p, ms] : c.events) d.add(p, t0 + std::chrono::milliseconds(ms));
    EXPECT_EQ(d.take(t0 + std::chrono::milliseconds(c.takeAt)), c.expected) << c.name;
  }
}

// ---- Targeted updates -----------------------------------------------------

class PathsTest : public testutil::StoreFixture {
 protected:
  // Runs one batch as the watch would hand it out. An error fails the test but doesn't stop it, so
  // callers still get the outcome to compare.
  store::RunOutcome update(const std::vector<std::string>& paths) {
    auto out = st_->IndexPaths(paths, {.Settings = settings_});
    EXPECT_FALSE(out.error) << out.error->message;
    return out;
  }
  // Checks what a targeted update could leave behind: files without vectors, and a full-text index
  // that disagrees with its content.
  void expectConsistent() {
    // A query that fails yields -1, so it can't pass for a count of zero.
    EXPECT_EQ(testutil::queryInt(db_.file("index.db"),
                                 "SELECT COUNT(*) FROM files WHERE id NOT IN (SELECT file_id FROM vecs)")
                  .value_or(-1),
              0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_.file("index.db").c_str(), &db), SQLITE_OK);
    // Tokenizers belong to one connection, so this new one needs its own registration before
    // SQLite can tokenize text for the check below.
    ASSERT_TRUE(store::registerBigramTokenizer(db) && store::registerFoldTokenizer(db));
    // Inserting into the column named after the table is how FTS5 takes commands. This one writes
    // no row; it returns an error when the index and its content differ.
    EXPECT_EQ(sqlite3_exec(db, "INSERT INTO fts(fts) VALUES('integrity-check')", nullptr, nullptr,
                           nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
};

TEST_F(PathsTest, InsertUpdateDeleteOfFiles) {
  const auto a = tree_.write("a.txt", "first words");
  auto out = update({a});
  EXPECT_EQ(out.stats.Added, 1);
  EXPECT_EQ(ftsCount("first words"), 1);

  tree_.write("a.txt", "second text here");
  out = update({a});
  EXPECT_EQ(out.stats.Updated, 1);
  EXPECT_EQ(ftsCount("first words"), 0);
  EXPECT_EQ(ftsCount("second text"), 1);

  out = update({a});  // the same mtime and size: nothing to do
  EXPECT_EQ(out.stats.Updated + out.stats.Added, 0);

  // Only the file goes; its folder can still be read, which is what lets the update treat the path
  // as deleted.
  fs::remove(a);
  out = update({a});
  EXPECT_EQ(out.stats.Removed, 1);
  EXPECT_EQ(indexed(), Paths{});
  EXPECT_EQ(ftsCount("second text"), 0);
  expectConsistent();
  // One line per batch, never one per file.
  auto lines = logLines();
  // Four calls to update give four lines, including the one that found nothing to do.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.starts_with("文件变动已更新："); }),
            4);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "文件变动已更新：1 个路径，新增 0，更新 0，移除 1，失败 0"),
            lines.end());
}

TEST_F(PathsTest, RenameOfAFileAndOfAWholeFolder) {
  tree_.write("p/one.txt", "alpha one");
  tree_.write("p/sub/two.md", "beta two");
  tree_.write("other.txt", "gamma");
  // A full run fills the index first, so the update below has old rows to remove.
  ASSERT_FALSE(st_->IndexRoots({.Roots = {tree_.path()}}).error);

  fs::rename(tree_.file("other.txt"), tree_.file("renamed.txt"));
  fs::rename(tree_.file("p"), tree_.file("q"));
  // The batch names both sides of each rename. The folders stand for their contents: p and q bring
  // in two files each without listing them.
  auto out = update({tree_.file("other.txt"), tree_.file("renamed.txt"), tree_.file("p"),
                     tree_.file("q")});
  EXPECT_EQ(indexed(), (Paths{tree_.file("renamed.txt"), tree_.file("q/one.txt"),
                              tree_.file("q/sub/two.md")}));
  // A rename counts as one removal and one addition per file: other.txt plus the two files under p
  // make three of each.
  EXPECT_EQ(out.stats.Added, 3);
  EXPECT_EQ(out.stats.Removed, 3);
  EXPECT_EQ(ftsCount("beta two"), 1);
  expectConsistent();
}

TEST_F(PathsTest, FilesTheScanWouldNotTakeNeverReachTheIndex) {
  settings_->SetMaxFileSize(100);
  settings_->SetExclude({.folders = {tree_.file("secret")}});
  // The files are written while this list is built, so they all exist when update runs. The two
  // folders are passed as well, since a folder path would otherwise be a second way in for the
  // files below it.
  const std::vector<std::string> refused = {
      tree_.write("secret/s.txt", "x"),           // excluded folder
      tree_.file("secret"),
      tree_.write("node_modules/m.txt", "x"),     // skipped folder name
      tree_.file("node_modules"),
      tree_.write("prog.exe", "x"),               // unsupported extension
      tree_.write("~$lock.docx", "x"),            // Office lock file
      tree_.write("big.txt", std::string(101, 'b')),  // above the size limit
  };
  update(refused);
  EXPECT_EQ(indexed(), Paths{});

  // A file that grows above the limit leaves the index.
  const auto grow = tree_.write("grow.txt", "small");
  // Five bytes are within the limit of 100; the 200 written next are not.
  update({grow});
  tree_.write("grow.txt", std::string(200, 'g'));
  update({grow});
  EXPECT_EQ(indexed(), Paths{});
}

TEST_F(PathsTest, CreatedThenDeletedLeavesNoRowAndAVanishedDiskKeepsItsRows) {
  const auto gone = tree_.write("gone.txt", "short lived");
  fs::remove(gone);
  update({gone});
  EXPECT_EQ(indexed(), Paths{});

  // A path whose folder cannot be read either (the disk went away) keeps its rows.
  const auto kept = tree_.write("disk/keep.txt", "kept text");
  update({kept});
  // This takes the parent folder along with the file, unlike the deletion above, where the parent
  // remained. That difference decides whether the row stays.
  fs::remove_all(tree_.file("disk"));
  update({kept});
  EXPECT_EQ(indexed(), Paths{kept});
}

TEST_F(PathsTest, NeighboursOfAChangedFolderAreNotTouched) {
  // "a/b" sorts before "a/b c" and "a/b-x": their rows are not under it.
  const auto b = tree_.write("a/b/in.txt", "in b");
  // In byte order space (0x20) and '-' (0x2D) come before '/' (0x2F), so both neighbours sort
  // between "a/b" and "a/b/in.txt". A range running from the folder's name to its last file would
  // take them too.
  const auto bc = tree_.write("a/b c/in.txt", "in b c");
  const auto bx = tree_.write("a/b-x.txt", "b x");
  ASSERT_FALSE(st_->IndexRoots({.Roots = {tree_.path()}}).error);
  fs::remove_all(tree_.file("a/b"));
  // The file is named both through its folder and by itself, yet its removal must count once.
  auto out = update({tree_.file("a/b"), tree_.file("a/b/in.txt")});
  EXPECT_EQ(out.stats.Removed, 1);
  EXPECT_EQ(indexed(), (Paths{bc, bx}));
  (void)b;
}

// ---- The watch over real folders ------------------------------------------

// Collects the batches of a watch; waits for them with generous timeouts.
class Batches {
 public:
  // The returned handler keeps a pointer to this object, so the object must outlive the watch that
  // calls it. The lock is needed because batches arrive while the test thread is reading.
  store::ChangeWatch::Handler handler() {
    return [this](store::ChangeBatch b) {
      std::lock_guard lock(mu_);
      all_.push_back(std::move(b));
      cv_.notify_all();
    };
  }
  // Waits until the paths handed out so far include all of want.
  bool waitPaths(const Paths& want, std::chrono::seconds timeout = 30s) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] {
      Paths got = pathsLocked();
      // std::includes needs sorted ranges, which std::set provides.
      return std::includes(got.begin(), got.end(), want.begin(), want.end());
    });
  }
  // ok runs with mu_ held, so it must use the vector it is given; calling paths() or all() from it
  // would lock the same mutex twice.
  bool waitFor(const std::function<bool(const std::vector<store::ChangeBatch>&)>& ok,
               std::chrono::seconds timeout = 30s) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return ok(all_); });
  }
  Paths paths() {
    std::lock_guard lock(mu_);
    return pathsLocked();
  }
  // Returns a copy, so the caller can go through it while further batches arrive.
  std::vector<store::ChangeBatch> all() {
    std::lock_guard lock(mu_);
    return all_;
  }

 private:
  // The caller must hold mu_. Paths handed out more than once merge here, so counting repeats
  // needs all().
  Paths pathsLocked() const {
    Paths out;
    for (const auto& b : all_) out.insert(b.paths.begin(), b.paths.end());
    return out;
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<store::ChangeBatch> all_;
};

class WatchTest : public ::testing::Test {
 protected:
  void start(store::WatchConfig cfg = {}) {
    // A settle of exactly 2000 ms is replaced by 300 ms to keep the tests short; other values,
    // such as 3000 ms, are kept.
    if (cfg.settle == std::chrono::milliseconds(2000)) cfg.settle = 300ms;
    auto w = store::ChangeWatch::Start(std::move(cfg), batches_.handler());
    ASSERT_TRUE(w) << w.error().message;
    watch_ = std::move(*w);
    watch_->setRoots({tree_.path()});
    // Without this wait, a test could write its files before the root is being watched and lose
    // their events.
    ASSERT_TRUE(watch_->waitApplied(30s));
  }
  TempDir tree_;
  // Declared before watch_ because members are destroyed in reverse order, and the watch's handler
  // writes here.
  Batches batches_;
  std::unique_ptr<store::ChangeWatch> watch_;  // last: stopped first
};

TEST_F(WatchTest, NewFoldersAreWatchedAndRulesApply) {
  fs::create_directories(tree_.file("docs"));
  fs::create_directories(tree_.file("node_modules"));
  fs::create_directories(tree_.file("secret"));
  fs::create_directories(tree_.file("own"));
  // The ignore entries cover more than exact names: data also silences the files in it, and
  // own/index.db also silences index.db.txt, while notes.txt in the same folder must come through.
  start({.exclude = std::make_shared<const store::Exclusions>(
             store::Exclusions{.folders = {tree_.file("secret")}}),
         .ignore = {tree_.file("data"), tree_.file("own/index.db")}});
  EXPECT_EQ(watch_->watchedRoots(), std::vector<std::string>{tree_.path()});
  tree_.write("docs/a.txt", "a");
  tree_.write("node_modules/n.txt", "n");
  tree_.write("secret/s.txt", "s");
  tree_.write("prog.exe", "x");
  tree_.write("data/index.log", "own log");
  tree_.write("own/index.db.txt", "a companion of the index");
  const auto neighbour = tree_.write("own/notes.txt", "the user's own file beside it");
  // A folder made and filled after watching started: both the folder and
  // (once it is watched) its later files are reported.
  tree_.write("new/deeper/b.md", "b");
  // Only the new folder is awaited, not b.md, which may have been written before the folder was
  // watched.
  ASSERT_TRUE(batches_.waitPaths({tree_.file("docs/a.txt"), tree_.file("new"), neighbour}));
  tree_.write("new/deeper/c.md", "c");
  ASSERT_TRUE(batches_.waitPaths({tree_.file("new/deeper/c.md")}));
  // The unwanted files were written before those awaited above, so their events had time to show
  // up.
  for (const auto& p : batches_.paths()) {
    EXPECT_EQ(p.find("node_modules"), std::string::npos) << p;
    EXPECT_EQ(p.find("secret"), std::string::npos) << p;
    EXPECT_EQ(p.find("prog.exe"), std::string::npos) << p;
    EXPECT_EQ(p.find("data"), std::string::npos) << p;
    EXPECT_EQ(p.find("index.db"), std::string::npos) << p;
  }
}

TEST_F(WatchTest, AFileWrittenInTenPiecesIsHandedOutOnce) {
  store::WatchConfig cfg;
  cfg.settle = 3000ms;  // far above the gaps between the pieces, even on a loaded machine
  start(std::move(cfg));
  const auto f = tree_.file("slow.txt");
  for (int i = 0; i < 10; ++i) {
    // The temporary stream closes at the end of the statement, so each piece is a separate open,
    // append and close.
    std::ofstream(f, std::ios::app) << "piece " << i << "\n";
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(batches_.waitPaths({f}));
  tree_.write("marker.txt", "after");  // a later batch proves nothing else was pending
  ASSERT_TRUE(batches_.waitPaths({tree_.file("marker.txt")}));
  int times = 0;
  // Counts over the batches, since the merged set from paths() would hide a second delivery.
  for (const auto& b : batches_.all()) times += static_cast<int>(std::count(b.paths.begin(), b.paths.end(), f));
  EXPECT_EQ(times, 1);
}

TEST_F(WatchTest, RenamedFolderReportsBothNamesAndIsWatchedUnderTheNewOne) {
  tree_.write("p/one.txt", "1");
  start();
  fs::rename(tree_.file("p"), tree_.file("q"));
  ASSERT_TRUE(batches_.waitPaths({tree_.file("p"), tree_.file("q")}));
  tree_.write("q/two.txt", "2");
  ASSERT_TRUE(batches_.waitPaths({tree_.file("q/two.txt")}));
  // A watch still using the old name would report the new file under p.
  for (const auto& p : batches_.paths()) EXPECT_NE(p, tree_.file("p/two.txt"));
}

// A watcher whose events the test hands in, as the seam for lost events.
class ScriptedWatcher : public platform::FolderWatcher {
 public:
  explicit ScriptedWatcher(std::shared_ptr<std::vector<platform::WatchEvent>> script)
      : script_(std::move(script)) {}
  common::Status addRoot(const std::string&) override { return {}; }
  void removeRoot(const std::string&) override {}
  // Hands out the whole script on the first call and leaves it empty. Later calls sleep for at
  // most 20 ms, so the calling loop neither spins nor needs wake() to return soon.
  std::vector<platform::WatchEvent> wait(std::chrono::milliseconds timeout) override {
    if (!script_->empty()) return std::exchange(*script_, {});
    std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(20)));
    return {};
  }
  void wake() override {}

 private:
  std::shared_ptr<std::vector<platform::WatchEvent>> script_;
};

TEST_F(WatchTest, LostEventsAndTheWatchLimitAreHandedOutAtOnce) {
  auto script = std::make_shared<std::vector<platform::WatchEvent>>(std::vector<platform::WatchEvent>{
      {platform::WatchEvent::Kind::Overflow, tree_.path(), true},
      {platform::WatchEvent::Kind::Limited, tree_.path(), true}});
  store::WatchConfig cfg;
  // The factory puts the scripted watcher in place of the real one; the filter is not used.
  cfg.makeWatcher = [script](platform::FolderFilter) -> common::Result<std::unique_ptr<platform::FolderWatcher>> {
    return std::make_unique<ScriptedWatcher>(script);
  };
  start(std::move(cfg));
  // Both events must arrive in the first batch, each in its own list: the overflow under rescan,
  // the watch limit under limited.
  ASSERT_TRUE(batches_.waitFor([&](const std::vector<store::ChangeBatch>& all) {
    return !all.empty() && all[0].rescan == std::vector<std::string>{tree_.path()} &&
           all[0].limited == std::vector<std::string>{tree_.path()};
  }));
}

}  // namespace
