#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <cstdio>
#include <functional>
#include <thread>

#include "extract/formats.h"
#include "extract/text.h"
#include "pdf_hostile.h"
#include "platform/file_lock.h"
#include "platform/isolated.h"
#include "platform/paths.h"
#include "store/indexing/bulk_load.h"
#include "store/indexing/index_run.h"
#include "store/indexing/scan.h"
#include "store/sqlite.h"
#include "store/store.h"
#include "store_fixture.h"
#include "store_seed.h"
#include "test_util.h"

using testutil::TempDir;
namespace fs = std::filesystem;

namespace {

using Paths = std::set<std::string>;

class RunTest : public testutil::StoreFixture {
 protected:
  store::RunOutcome run(const std::vector<std::string>& roots, store::ProgressFn p = nullptr,
                        store::ExtractFn extractor = nullptr) {
    auto out = st_->IndexRoots(
        {.Roots = roots,
         .Settings = settings_,
         .Extractor = std::move(extractor),
         .Progress = std::move(p)});
    EXPECT_FALSE(out.error) << out.error->message;
    return out;
  }
  bool logged(const std::string& line) {
    std::lock_guard lock(logMu_);
    return std::find(log_.begin(), log_.end(), line) != log_.end();
  }
  size_t loggedPrefix(const std::string& prefix) {
    std::lock_guard lock(logMu_);
    return std::count_if(log_.begin(), log_.end(),
                         [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
};

void touchLater(const std::string& path, int seconds) {
  auto t = fs::last_write_time(path);
  fs::last_write_time(path, t + std::chrono::seconds(seconds));
}

void sparseFile(const std::string& path, off_t size) {
  std::ofstream(path).close();
  ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

TEST_F(RunTest, CandidatesSkipsAndLimits) {
  const auto& t = tree_;
  t.write("a/NOTES.TXT", "notes");
  t.write("a/~$report.docx", "lock file");
  t.write("a/report~$.docx", "real doc");
  t.write("a/noext", "x");
  t.write("a/prog.exe", "x");
  t.write("a/node_modules/m.txt", "x");
  t.write("a/.git/g.txt", "x");
  t.write("a/.cache/c.txt", "x");
  t.write("a/secret/s.txt", "x");
  t.write("a/deep/er/d.md", "deep");
  t.write("a/exact.txt", std::string(100, 'e'));
  t.write("a/over.txt", std::string(101, 'o'));
  fs::create_directory_symlink(t.file("a"), t.file("a/deep/loop"));  // back to an ancestor
  fs::create_symlink(t.file("a/NOTES.TXT"), t.file("a/link.txt"));
  ::mkfifo(t.file("a/pipe.txt").c_str(), 0600);
  settings_->SetMaxFileSize(100);
  settings_->SetExclude({.folders = {t.file("a/secret")}});
  auto out = run({t.path()});
  EXPECT_EQ(indexed(), (Paths{t.file("a/NOTES.TXT"), t.file("a/report~$.docx"),
                              t.file("a/deep/er/d.md"), t.file("a/exact.txt")}));
  EXPECT_EQ(out.stats.Scanned, 4);
  EXPECT_EQ(out.stats.Added, 4);
}

// Name patterns leave files and whole folders out, and a pattern added
// later removes the rows it now matches.
TEST_F(RunTest, ExcludePatternsLeaveFilesAndFoldersOut) {
  const auto& t = tree_;
  for (const char* f : {"a/keep.txt", "a/debug.LOG", "a/~draft.txt", "a/备份2023/old.txt",
                        "a/src/build/out.txt", "a/build.txt", "a/notes/备忘.md"}) {
    t.write(f, "text");
  }
  run({t.path()});
  EXPECT_EQ(indexed().size(), 7u);
  settings_->SetExclude({.patterns = {"*.log", "~*", "备份*", "*/build/*"}});
  auto out = run({t.path()});
  EXPECT_EQ(out.stats.Removed, 4);
  EXPECT_EQ(indexed(), (Paths{t.file("a/keep.txt"), t.file("a/build.txt"),
                              t.file("a/notes/备忘.md")}));
  // Taken off the list, the files come back.
  settings_->SetExclude({});
  EXPECT_EQ(run({t.path()}).stats.Added, 4);
}

// Excluding a large folder removes its rows with progress of their own:
// the run does not sit at its last file count meanwhile.
TEST_F(RunTest, RemovalReportsItsProgress) {
  for (int i = 0; i < 120; ++i) tree_.write("big/f" + std::to_string(i) + ".txt", "x");
  tree_.write("keep.txt", "k");
  run({tree_.path()});
  settings_->SetExclude({.folders = {tree_.file("big")}});
  std::vector<std::pair<int64_t, int64_t>> seen;
  auto out = st_->IndexRoots({.Roots = {tree_.path()},
                              .Settings = settings_,
                              .Removing = [&](int64_t done, int64_t total) { seen.emplace_back(done, total); }});
  ASSERT_FALSE(out.error) << out.error->message;
  EXPECT_EQ(out.stats.Removed, 120);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front(), std::make_pair(int64_t{0}, int64_t{120}));
  EXPECT_EQ(seen.back(), std::make_pair(int64_t{120}, int64_t{120}));
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // Nothing to remove: no report.
  seen.clear();
  st_->IndexRoots({.Roots = {tree_.path()}, .Settings = settings_,
                   .Removing = [&](int64_t d, int64_t t) { seen.emplace_back(d, t); }});
  EXPECT_TRUE(seen.empty());
}

// A run stopped as the program ends keeps what it read and removes
// nothing: it saw only part of the disk. Stopped before it lists anything,
// it changes nothing at all.
TEST_F(RunTest, AStoppedRunKeepsWhatItReadAndRemovesNothing) {
  for (int i = 0; i < 40; ++i) tree_.write("d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".txt", "old");
  run({tree_.path()});
  ASSERT_EQ(indexed().size(), 40u);
  for (int i = 0; i < 5; ++i) fs::remove(tree_.file("d1/f" + std::to_string(4 * i + 1) + ".txt"));
  for (int i = 0; i < 40; i += 4) touchLater(tree_.file("d0/f" + std::to_string(i) + ".txt"), 10);

  std::atomic<bool> stop{true};
  auto before = st_->IndexRoots({.Roots = {tree_.path()}, .Settings = settings_, .Stop = &stop});
  EXPECT_TRUE(before.stopped);
  EXPECT_FALSE(before.error);
  EXPECT_EQ(before.stats.Updated + before.stats.Removed, 0);
  EXPECT_EQ(indexed().size(), 40u);

  stop = false;
  std::atomic<int> reads{0};
  auto out = st_->IndexRoots(
      {.Roots = {tree_.path()},
       .Settings = settings_,
       .Extractor = [&](const std::string&, int64_t) -> common::Result<std::string> {
         if (++reads == 2) stop = true;
         return std::string("new");
       },
       .Stop = &stop});
  EXPECT_TRUE(out.stopped);
  EXPECT_FALSE(out.error);
  EXPECT_GE(out.stats.Updated, 2);   // read before the stop, and committed
  EXPECT_LT(out.stats.Updated, 10);  // nothing new started after it
  EXPECT_EQ(out.stats.Removed, 0);
  EXPECT_EQ(indexed().size(), 40u);
  EXPECT_EQ(ftsCount("new"), out.stats.Updated);
}

// A file whose reading the stop cut short is not written: the next run
// reads it again, as a file whose reader failed would not be.
TEST_F(RunTest, AFileCutShortByTheStopIsReadAgainNextRun) {
  const std::string hang = tree_.write("hang.pdf", "x");
  std::atomic<bool> stop{false};
  auto out = st_->IndexRoots(
      {.Roots = {tree_.path()},
       .Settings = settings_,
       .Extractor = [&](const std::string&, int64_t) -> common::Result<std::string> {
         std::jthread stopper([&] {
           std::this_thread::sleep_for(std::chrono::milliseconds(200));
           stop = true;
         });
         return platform::runIsolated([]() -> std::string {
           for (;;) ::pause();
         }, 600);
       },
       .Stop = &stop});
  EXPECT_TRUE(out.stopped);
  EXPECT_EQ(out.stats.Failed, 0);
  EXPECT_TRUE(indexed().empty());
  auto again = run({tree_.path()});
  EXPECT_EQ(again.stats.Added, 1);
}

// A file that takes long to read is named while it is read, and the name
// is taken back once it is done; quick files are never named.
TEST_F(RunTest, ASlowFileIsNamedWhileItIsRead) {
  for (int i = 0; i < 6; ++i) tree_.write("q" + std::to_string(i) + ".txt", "quick");
  const std::string slowFile = tree_.write("slow.txt", "slow");
  std::mutex mu;
  std::vector<std::string> named;
  auto out = st_->IndexRoots(
      {.Roots = {tree_.path()},
       .Settings = settings_,
       .Extractor = [&](const std::string& path, int64_t) -> common::Result<std::string> {
         if (path == slowFile) std::this_thread::sleep_for(std::chrono::milliseconds(1700));
         return std::string("text");
       },
       .Slow = [&](const std::string& path, int seconds) {
         std::lock_guard lock(mu);
         named.push_back(path + "|" + std::to_string(seconds));
       },
       .SlowAfter = std::chrono::milliseconds(100)});
  ASSERT_FALSE(out.error) << out.error->message;
  EXPECT_EQ(out.stats.Added, 7);
  std::lock_guard lock(mu);
  ASSERT_GE(named.size(), 3u);  // 0 s, then 1 s, then taken back
  EXPECT_EQ(named.front(), slowFile + "|0");
  EXPECT_NE(std::find(named.begin(), named.end(), slowFile + "|1"), named.end());
  EXPECT_EQ(named.back(), "|0");
  for (size_t i = 0; i + 1 < named.size(); ++i) EXPECT_EQ(named[i].rfind(slowFile, 0), 0u) << named[i];
}

// Hidden folders are skipped below a root; a hidden folder given as a
// root of its own is indexed.
TEST_F(RunTest, HiddenFoldersOnlyAsRootsOfTheirOwn) {
  tree_.write("home/doc.txt", "doc");
  tree_.write("home/.cargo/registry/readme.md", "crate");
  tree_.write("home/.notes/plan.txt", "plan");
  run({tree_.file("home")});
  EXPECT_EQ(indexed(), (Paths{tree_.file("home/doc.txt")}));
  run({tree_.file("home"), tree_.file("home/.notes")});
  EXPECT_EQ(indexed(), (Paths{tree_.file("home/.notes/plan.txt"), tree_.file("home/doc.txt")}));
}

TEST_F(RunTest, NestedRootsInBothOrders) {
  tree_.write("top.txt", "top");
  tree_.write("inner/in.txt", "inner");
  tree_.write("inner/sub/s.txt", "sub");
  const std::string inner = tree_.file("inner");
  // Outer first: the inner root's own files are listed again, its subfolders not.
  auto a = run({tree_.path(), inner});
  EXPECT_EQ(a.stats.Scanned, 3 + 1);
  EXPECT_EQ(a.stats.Added, 3);
  // Inner first: the outer scan skips the visited folder.
  auto b = run({inner, tree_.path()});
  EXPECT_EQ(b.stats.Scanned, 2 + 1);
  EXPECT_EQ(b.stats.Added + b.stats.Updated + b.stats.Removed, 0);
}

TEST_F(RunTest, UnchangedTouchedAndRemoved) {
  tree_.write("keep.txt", "keep alpha");
  std::string touched = tree_.write("touch.txt", "old words");
  tree_.write("gone.txt", "vanishing");
  auto first = run({tree_.path()});
  EXPECT_EQ(first.stats.Added, 3);

  auto again = run({tree_.path()});
  EXPECT_EQ(again.stats.Scanned, 3);
  EXPECT_EQ(again.stats.Added + again.stats.Updated + again.stats.Removed + again.stats.Failed, 0);

  tree_.write("touch.txt", "new words");  // same size, new time
  touchLater(touched, 10);
  fs::remove(tree_.file("gone.txt"));
  auto third = run({tree_.path()});
  EXPECT_EQ(third.stats.Updated, 1);
  EXPECT_EQ(third.stats.Removed, 1);
  EXPECT_EQ(ftsCount("old words"), 0);
  EXPECT_EQ(ftsCount("new words"), 1);
  EXPECT_EQ(ftsCount("vanishing"), 0);
}

TEST_F(RunTest, MissingVectorsAreBackfilledOnce) {
  tree_.write("a.txt", "刹车片更换记录");
  tree_.write("b.txt", "invoice totals");
  run({tree_.path()});
  auto vecRows = [&] {
    return testutil::queryInt(db_.file("index.db"), "SELECT COUNT(*) FROM vecs").value_or(-1);
  };
  ASSERT_EQ(vecRows(), 2);
  EXPECT_EQ(st_->BackfillVectors().value_or(-1), 0);  // nothing missing

  // rows without vectors, as an index from before vectors were kept has
  ASSERT_TRUE(st_->ExecForTesting("DELETE FROM vecs"));
  EXPECT_TRUE(st_->Search("刹车片", {.Mode = store::SearchMode::Semantic})->empty());
  auto again = run({tree_.path()});
  EXPECT_EQ(again.stats.Added + again.stats.Updated, 0);
  EXPECT_EQ(vecRows(), 2);
  EXPECT_TRUE(logged("语义向量补建完成：2 个文件"));
  auto hits = st_->Search("刹车片", {.Mode = store::SearchMode::Semantic});
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ(platform::baseName((*hits)[0].Path), "a.txt");
}

// A root that cannot be read (an unplugged disk, a renamed or offline
// folder, a file given as a root) keeps its rows; a readable sibling root
// still loses what vanished from it.
TEST_F(RunTest, UnreachableRootKeepsItsRows) {
  TempDir disk;
  disk.write("docs/a.txt", "aaa");
  disk.write("docs/b.txt", "bbb");
  tree_.write("c.txt", "ccc");
  const std::string docs = disk.file("docs");
  run({docs, tree_.path()});
  ASSERT_EQ(indexed().size(), 3u);

  fs::rename(docs, disk.file("elsewhere"));
  fs::remove(tree_.file("c.txt"));
  auto out = run({docs, tree_.path()});
  EXPECT_EQ(out.stats.Removed, 1);
  EXPECT_EQ(out.unreachable, std::vector<std::string>{docs});
  EXPECT_TRUE(logged("目录不可访问，保留原有索引：" + docs));
  EXPECT_EQ(indexed(), (Paths{docs + "/a.txt", docs + "/b.txt"}));

  // A file where the folder was is not a folder either.
  disk.write("docs", "now a file");
  out = run({docs});
  EXPECT_EQ(out.unreachable, std::vector<std::string>{docs});
  EXPECT_EQ(out.stats.Removed, 0);
  EXPECT_EQ(indexed().size(), 2u);

  // Back in place: the folder is read again and its vanished file goes.
  fs::remove(disk.file("docs"));
  fs::rename(disk.file("elsewhere"), docs);
  fs::remove(docs + "/b.txt");
  out = run({docs});
  EXPECT_TRUE(out.unreachable.empty());
  EXPECT_EQ(out.stats.Removed, 1);
  EXPECT_EQ(indexed(), Paths{docs + "/a.txt"});
}

// A folder below a root that cannot be listed: an I/O error (a share gone
// away) keeps its rows as an unreadable root does; a refusal removes them.
// Both are logged, once per run and folder.
TEST_F(RunTest, SubfolderThatCannotBeListed) {
  using platform::ListFailure;
  struct Case {
    ListFailure failure;
    bool rowsKept;
    std::string line;
  };
  const std::string sub = tree_.file("share");
  const std::vector<Case> cases{
      {ListFailure::Unreadable, true, "目录不可访问，保留原有索引：" + sub},
      {ListFailure::Denied, false, "目录无权读取，移除原有索引：" + sub},
  };
  for (const auto& c : cases) {
    tree_.write("top.txt", "top");
    tree_.write("share/a.txt", "aaa");
    tree_.write("share/deep/b.txt", "bbb");
    run({tree_.path()});
    ASSERT_EQ(indexed().size(), 3u);
    fs::remove(tree_.file("top.txt"));  // still removed beside the failing folder
    {
      std::lock_guard lock(logMu_);
      log_.clear();
    }
    auto out = st_->IndexRoots(
        {.Roots = {tree_.path()},
         .Settings = settings_,
         .ListFolder = [&](const std::string& dir) -> platform::Listing {
           if (dir == sub) return std::unexpected(c.failure);
           return platform::listFolderWhy(dir);
         }});
    ASSERT_FALSE(out.error) << out.error->message;
    EXPECT_EQ(loggedPrefix(c.line), 1u) << c.line;
    const Paths rows = c.rowsKept ? Paths{sub + "/a.txt", sub + "/deep/b.txt"} : Paths{};
    EXPECT_EQ(indexed(), rows) << c.line;
    EXPECT_EQ(out.stats.Removed, c.rowsKept ? 1 : 3) << c.line;
  }
}

// A file that grows past the size limit between the scan and its read is
// read no further than the limit and is too big, as if the scan had found
// it so: not written, and its earlier row removed.
TEST_F(RunTest, FileGrownPastTheLimitWhileQueued) {
  settings_->SetMaxFileSize(100);
  tree_.write("steady.txt", "steady");
  tree_.write("grows.txt", "small at first");
  run({tree_.path()});
  ASSERT_EQ(indexed().size(), 2u);
  tree_.write("grows.txt", "changed, still small");
  touchLater(tree_.file("grows.txt"), 5);
  tree_.write("new.txt", "new");
  std::atomic<int64_t> seenLimit{0};
  auto grow = [&](const std::string& p, int64_t maxBytes) {
    seenLimit = maxBytes;
    // A sparse gigabyte: read to its end, it would show in the run's memory.
    if (p.ends_with("grows.txt")) {
      EXPECT_EQ(::truncate(p.c_str(), off_t{1} << 30), 0);
    }
    return extract::Text(p, maxBytes);
  };
  auto out = run({tree_.path()}, nullptr, grow);
  EXPECT_EQ(seenLimit.load(), 100);
  EXPECT_TRUE(logged("文件读取时已超过大小上限，跳过：" + tree_.file("grows.txt")));
  EXPECT_EQ(out.stats.Failed, 0);
  EXPECT_EQ(out.stats.Added, 1);
  EXPECT_EQ(out.stats.Removed, 1);
  EXPECT_EQ(indexed(), (Paths{tree_.file("steady.txt"), tree_.file("new.txt")}));
}

// One writer per index: a second run is refused at once, or waits for the
// first when asked to, and then completes.
TEST_F(RunTest, SecondRunRefusedOrWaitsForTheFirst) {
  tree_.write("a.txt", "alpha");
  auto held = platform::FileLock::TryAcquire(db_.file("index.db") + ".lock");
  ASSERT_TRUE(held && *held);

  auto refused = st_->IndexRoots({.Roots = {tree_.path()}});
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->message, store::kOtherRunError);
  EXPECT_EQ(refused.error->code, common::ErrorCode::OtherRun);
  EXPECT_TRUE(indexed().empty());

  std::atomic<bool> waiting{false};
  store::RunOutcome out;
  std::jthread second([&] {
    out = st_->IndexRoots({.Roots = {tree_.path()},
                           .WaitForOtherRun = true,
                           .Waiting = [&] { waiting = true; }});
  });
  while (!waiting) std::this_thread::yield();
  held->reset();  // the first run ends
  second.join();
  EXPECT_FALSE(out.error);
  EXPECT_EQ(out.stats.Added, 1);

  // A waiting run ends when the store closes, as it does when the program quits.
  held = platform::FileLock::TryAcquire(db_.file("index.db") + ".lock");
  ASSERT_TRUE(held && *held);
  waiting = false;
  std::jthread third([&] {
    out = st_->IndexRoots({.Roots = {tree_.path()},
                           .WaitForOtherRun = true,
                           .Waiting = [&] { waiting = true; }});
  });
  while (!waiting) std::this_thread::yield();
  ASSERT_TRUE(st_->Close());
  third.join();
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->message, "sql: database is closed");
}

// The same index file reached through a link to it, or to its folder,
// meets the same lock.
TEST_F(RunTest, SecondRunThroughALinkIsRefused) {
  tree_.write("a.txt", "alpha");
  TempDir links;
  fs::create_symlink(db_.file("index.db"), links.file("file-link.db"));
  fs::create_directory_symlink(db_.path(), links.file("folder-link"));
  auto held = platform::FileLock::TryAcquire(db_.file("index.db") + ".lock");
  ASSERT_TRUE(held && *held);
  for (const std::string link : {"file-link.db", "folder-link/index.db"}) {
    auto other = store::Store::Open(links.file(link));
    ASSERT_TRUE(other) << link << ": " << other.error().message;
    auto refused = (*other)->IndexRoots({.Roots = {tree_.path()}});
    ASSERT_TRUE(refused.error) << link;
    EXPECT_EQ(refused.error->code, common::ErrorCode::OtherRun) << link;
  }
  EXPECT_FALSE(fs::exists(links.file("file-link.db.lock")));
  EXPECT_TRUE(indexed().empty());
}

TEST_F(RunTest, RemovalOnlyUnderTheRunsRoots) {
  TempDir other;
  tree_.write("a.txt", "aaa");
  other.write("b.txt", "bbb");
  run({tree_.path(), other.path()});
  fs::remove(other.file("b.txt"));
  fs::remove(tree_.file("a.txt"));
  tree_.write("sub/over.txt", std::string(500, 'x'));
  auto out = run({tree_.path()});  // other's vanished file keeps its row
  EXPECT_EQ(out.stats.Removed, 1);
  EXPECT_EQ(indexed(), (Paths{other.file("b.txt"), tree_.file("sub/over.txt")}));
  // Now too big, and then excluded: both removed.
  settings_->SetMaxFileSize(100);
  EXPECT_EQ(run({tree_.path()}).stats.Removed, 1);
  settings_->SetMaxFileSize(67108864);
  run({tree_.path()});
  settings_->SetExclude({.folders = {tree_.file("sub")}});
  EXPECT_EQ(run({tree_.path()}).stats.Removed, 1);
  // An excluded root is skipped, logged, and its rows go.
  settings_->SetExclude({.folders = {other.path()}});
  auto ex = run({other.path()});
  EXPECT_TRUE(logged("目录在排除名单中，跳过：" + other.path()));
  EXPECT_EQ(ex.stats.Removed, 1);
  EXPECT_TRUE(indexed().empty());
}

TEST_F(RunTest, NoRootsAtAll) {
  auto out = st_->IndexRoots({});
  EXPECT_FALSE(out.error);
  EXPECT_EQ(out.stats.Scanned + out.stats.Added + out.stats.Removed, 0);
}

TEST_F(RunTest, ExtractionFailuresAreWrittenEmptyAndNotRetried) {
  tree_.write("bad.txt", "unreadable");
  tree_.write("boom.txt", "throws");
  std::atomic<int> calls{0};
  auto extractor = [&](const std::string& p, int64_t) -> common::Result<std::string> {
    ++calls;
    if (p.ends_with("boom.txt")) throw std::runtime_error("reader broke");
    return common::fail("zip: not a valid zip file");
  };
  auto out = run({tree_.path()}, nullptr, extractor);
  EXPECT_EQ(out.stats.Failed, 2);
  EXPECT_EQ(out.stats.Added, 2);
  EXPECT_TRUE(logged("读取失败：" + tree_.file("bad.txt") + "（zip: not a valid zip file）"));
  EXPECT_TRUE(logged("读取失败：" + tree_.file("boom.txt") + "（extract panic: reader broke）"));
  EXPECT_EQ(indexed().size(), 2u);
  run({tree_.path()}, nullptr, extractor);
  EXPECT_EQ(calls.load(), 2);  // not extracted again
}

// The words after a NUL are found, whether the plain-text decoder or
// another reader let the NUL through.
TEST_F(RunTest, WordsAfterANulAreFound) {
  tree_.write("plain.txt", std::string("before\0after nulmarker\n", 23));
  tree_.write("other.rtf", "x");
  auto extractor = [](const std::string& p, int64_t maxBytes) -> common::Result<std::string> {
    if (p.ends_with(".rtf")) return std::string("raw\0rtfmarker", 13);
    return extract::Text(p, maxBytes);
  };
  run({tree_.path()}, nullptr, extractor);
  const std::pair<const char*, const char*> cases[] = {
      {"nulmarker", "plain.txt"}, {"after", "plain.txt"}, {"rtfmarker", "other.rtf"}};
  for (const auto& [word, name] : cases) {
    auto hits = st_->Search(word, {});
    ASSERT_TRUE(hits) << word;
    std::vector<std::string> found;
    for (const auto& h : *hits) {
      if (!h.Semantic) found.push_back(h.Name);
    }
    EXPECT_EQ(found, std::vector<std::string>{name}) << word;
  }
}

// A PDF that would take gigabytes in its reader fails alone: the run reads
// every other file, and the next run leaves it be until it changes.
TEST_F(RunTest, PdfThatExhaustsItsReaderFailsAlone) {
  tree_.write("bomb.pdf", testpdf::flateBomb(size_t{128} << 20));
  tree_.write("good.pdf", testpdf::build({{testpdf::Page{{{72, 700, 10, "harbour ledger"}}}}, testpdf::Box{0, 0, 612, 792}}));
  tree_.write("notes.txt", "timber and grain");
  std::atomic<int> calls{0};
  auto extractor = [&](const std::string& p, int64_t maxBytes) {
    ++calls;
    return extract::Text(p, maxBytes);
  };
  auto first = run({tree_.path()}, nullptr, extractor);
  EXPECT_EQ(first.stats.Added, 3);
  EXPECT_EQ(first.stats.Failed, 1);
  EXPECT_EQ(ftsCount("harbour ledger"), 1);
  EXPECT_EQ(ftsCount("timber and grain"), 1);
  EXPECT_EQ(loggedPrefix("读取失败：" + tree_.file("bomb.pdf") + "（pdf: "), 1u);
  EXPECT_EQ(indexed().count(tree_.file("bomb.pdf")), 1u);

  auto again = run({tree_.path()}, nullptr, extractor);
  EXPECT_EQ(calls.load(), 3);
  EXPECT_EQ(again.stats.Added + again.stats.Updated + again.stats.Removed + again.stats.Failed, 0);
}

TEST_F(RunTest, CommitsEveryTwoHundredWrites) {
  for (int i = 0; i < 450; ++i) tree_.write("f" + std::to_string(i) + ".txt", "text");
  // A second connection sees only committed rows.
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db_.file("index.db").c_str(), &reader, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  std::map<int64_t, int64_t> seenAt;
  run({tree_.path()}, [&](int64_t done, int64_t total, const std::string&) {
    if (total == 0 || (done != 201 && done != 401 && done != 450)) return;
    auto q = store::sql::Stmt::prepare(reader, "SELECT COUNT(*) FROM files");
    seenAt[done] = q->step().value_or(false) ? q->int64(0) : -1;
  });
  sqlite3_close(reader);
  EXPECT_EQ(seenAt, (std::map<int64_t, int64_t>{{201, 200}, {401, 400}, {450, 400}}));
  EXPECT_EQ(*st_->Count(), 450);
}

// A first run fills the empty index with wide merges and merges each
// full-text table into one segment at its end; one stopped part-way keeps
// the wide merges until a later run has finished.
TEST_F(RunTest, AFirstRunEndsWithOneSegmentPerTable) {
  for (int i = 0; i < 450; ++i) tree_.write("f" + std::to_string(i) + ".txt", "报价单 text " + std::to_string(i));
  const std::string db = db_.file("index.db");
  auto setting = [&](const char* table) {
    return testutil::queryInt(db, std::string("SELECT v FROM ") + table + "_config WHERE k = 'automerge'")
        .value_or(-2);
  };
  auto segments = [&](const char* table) {
    return testutil::queryInt(db, std::string("SELECT count(DISTINCT segid) FROM ") + table + "_idx")
        .value_or(-1);
  };
  // The writing connection's own settings, which a bulk load changes for
  // its length only.
  auto writer = [&] {
    auto c = st_->database().acquire();
    EXPECT_TRUE(c.has_value());
    std::pair<int64_t, int64_t> v{-1, -1};
    if (!c) return v;
    (void)store::sql::forEachRow(c->db(), "PRAGMA secure_delete", {}, [&](const store::sql::Stmt& r) {
      v.first = r.int64(0);
      return false;
    });
    (void)store::sql::forEachRow(c->db(), "PRAGMA wal_autocheckpoint", {}, [&](const store::sql::Stmt& r) {
      v.second = r.int64(0);
      return false;
    });
    return v;
  };
  const auto usual = writer();
  {
    auto bulk = store::BulkWriting::Begin(st_->database());
    ASSERT_TRUE(bulk.has_value());
    EXPECT_EQ(writer(), std::make_pair(int64_t{0}, int64_t{10000}));
  }
  EXPECT_EQ(writer(), usual);

  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  auto first = st_->IndexRoots(
      {.Roots = {tree_.path()},
       .Settings = settings_,
       .Extractor = [&](const std::string& p, int64_t) -> common::Result<std::string> {
         if (++reads == 420) stop = true;
         return "报价单 text " + fs::path(p).stem().string().substr(1);
       },
       .Stop = &stop});
  ASSERT_TRUE(first.stopped);
  EXPECT_EQ(writer(), usual);
  EXPECT_EQ(setting("fts"), 16);
  EXPECT_EQ(setting("bigrams"), 16);
  EXPECT_GT(segments("fts"), 1);

  stop = false;
  run({tree_.path()});
  for (const char* t : {"fts", "bigrams"}) {
    EXPECT_EQ(segments(t), 1) << t;
    EXPECT_EQ(setting(t), 4) << t;
  }
  EXPECT_EQ(writer(), usual);
  testutil::expectIndexesInStep(db);
  EXPECT_EQ(testutil::queryInt(db, "PRAGMA freelist_count").value_or(-1), 0);  // given back
  EXPECT_EQ(ftsCount("报价单 text"), 450);
  EXPECT_EQ(testutil::queryInt(db, "SELECT count(*) FROM bigrams WHERE bigrams MATCH '\"报价\"'").value_or(-1), 450);
  EXPECT_EQ(testutil::queryInt(db, "SELECT count(*) FROM fts WHERE fts MATCH '\"text 123\"'").value_or(-1), 1);

  // An index with rows is not a first run: its merging stays as it is.
  tree_.write("later.txt", "later text");
  run({tree_.path()});
  EXPECT_EQ(setting("fts"), 4);
  EXPECT_EQ(segments("fts"), 2);
}

TEST_F(RunTest, BigFileLanesAndProgressLog) {
  sparseFile(tree_.file("five.txt"), 5 * 1048576);
  sparseFile(tree_.file("nine.txt"), 9 * 1048576);
  for (int i = 0; i < 998; ++i) tree_.write("s/" + std::to_string(i) + ".txt", "x");
  run({tree_.path()});
  const std::string five = tree_.file("five.txt"), nine = tree_.file("nine.txt");
  EXPECT_FALSE(logged("大文件（5 MB）：" + five));
  EXPECT_TRUE(logged("开始提取大文件：" + five + "（5 MB）"));
  EXPECT_TRUE(logged("大文件完成：" + five));
  EXPECT_TRUE(logged("大文件（9 MB）：" + nine));
  EXPECT_TRUE(logged("开始提取大文件：" + nine + "（9 MB）"));
  EXPECT_TRUE(logged("大文件完成：" + nine));
  EXPECT_EQ(loggedPrefix("进度 1000/1000："), 1u);
  EXPECT_TRUE(logged("开始索引目录：" + tree_.path()));
  EXPECT_TRUE(logged("目录完成：" + tree_.path() + "（候选 1000 个）"));
}

TEST_F(RunTest, ScanProgressEvery4096Candidates) {
  for (int i = 0; i < 4097; ++i) tree_.write("p/" + std::to_string(i) + ".txt", "");
  std::vector<int64_t> scanning;
  std::mutex mu;
  run({tree_.path()}, [&](int64_t done, int64_t total, const std::string&) {
    std::lock_guard lock(mu);
    if (total == 0) scanning.push_back(done);
  });
  EXPECT_EQ(scanning, (std::vector<int64_t>{0, 4096}));  // the root's start, then the 4096th
}

// Searches and counts while a run writes: clean under ThreadSanitizer.
TEST_F(RunTest, SearchWhileIndexing) {
  for (int i = 0; i < 600; ++i) {
    tree_.write("d" + std::to_string(i % 7) + "/" + std::to_string(i) + ".txt",
                "合同 invoice number " + std::to_string(i));
  }
  std::atomic<bool> done{false};
  std::thread searcher([&] {
    while (!done.load()) {
      for (auto mode :
           {store::SearchMode::Normal, store::SearchMode::Semantic, store::SearchMode::Regex}) {
        store::SearchOpts o;
        o.Mode = mode;
        auto r = st_->Search(mode == store::SearchMode::Regex ? "number \\d+" : "invoice 合同", o);
        ASSERT_TRUE(r) << r.error().message;
      }
      ASSERT_TRUE(st_->Count());
    }
  });
  auto out = st_->IndexRoots({.Roots = {tree_.path()}, .Automatic = true});
  done = true;
  searcher.join();
  EXPECT_FALSE(out.error);
  EXPECT_EQ(out.stats.Added, 600);
  EXPECT_EQ(st_->Search("invoice 合同", {})->size(), 500u);
}

// A file whose write fails part-way leaves nothing behind: the run counts
// and logs it and goes on, the full-text index stays in step with the
// rows, and a later run that can write finishes the index.
TEST(RunWriteFailures, FailedFileWritesLeaveNoTrace) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string& dbPath)> refuse;  // statements on the run's connection
    std::string allow;
  };
  const std::vector<Case> cases{
      {"disk full",
       [](const std::string& dbPath) {
         const int64_t pages = testutil::queryInt(dbPath, "PRAGMA page_count").value_or(0);
         return "PRAGMA max_page_count=" + std::to_string(pages + 12);
       },
       "PRAGMA max_page_count=1073741823"},
      {"refused update",  // aborts the row's update after its old text left fts
       [](const std::string&) {
         return std::string(
             "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON files WHEN NEW.content LIKE '%#01%' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
       },
       "DROP TRIGGER temp.refuse"},
      {"refused vectors",  // fails after the row and its full-text entries are written
       [](const std::string&) {
         return std::string(
             "CREATE TEMP TRIGGER refuse BEFORE INSERT ON vecs WHEN (SELECT content FROM files "
             "WHERE id = NEW.file_id) LIKE '%#01%' BEGIN SELECT RAISE(ABORT, 'refused'); END");
       },
       "DROP TRIGGER temp.refuse"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir db, tree;
    const std::string dbPath = db.file("index.db");
    auto opened = store::Store::Open(dbPath);
    ASSERT_TRUE(opened);
    store::Store& st = **opened;
    std::mutex mu;
    std::vector<std::string> log;
    st.SetLogf([&](const std::string& l) {
      std::lock_guard lock(mu);
      log.push_back(l);
    });
    auto marker = [](int i) {
      char m[8];
      std::snprintf(m, sizeof m, "#%03d#", i);
      return std::string(m);
    };
    const int n = 30;
    for (int i = 0; i < n; ++i) tree.write("f" + std::to_string(i) + ".txt", "old text");
    ASSERT_EQ(st.IndexRoots({.Roots = {tree.path()}}).stats.Added, n);

    // Every file grows and changes; as many new ones arrive.
    for (int i = 0; i < n; ++i) {
      std::string text;
      for (int k = 0; k < 40; ++k) text += "revised " + marker(i) + " line " + std::to_string(k) + "\n";
      touchLater(tree.write("f" + std::to_string(i) + ".txt", text), 10);
      tree.write("g" + std::to_string(i) + ".txt", "added " + marker(100 + i) + " " + text);
    }
    ASSERT_TRUE(st.ExecForTesting(c.refuse(dbPath)));
    auto failed = st.IndexRoots({.Roots = {tree.path()}});
    const auto& got = failed.stats;
    if (failed.error) {
      // A full disk may first show when a batch is committed, which ends the run.
      EXPECT_NE(failed.error->message.find("full"), std::string::npos) << failed.error->message;
      EXPECT_LE(got.Added + got.Updated + got.Failed, 2 * n);
    } else {
      EXPECT_GT(got.Failed, 0);
      EXPECT_EQ(got.Added + got.Updated + got.Failed, 2 * n);
    }
    {
      std::lock_guard lock(mu);
      EXPECT_EQ(std::count_if(log.begin(), log.end(),
                              [](const std::string& l) { return l.rfind("写入失败：", 0) == 0; }),
                failed.stats.Failed);
    }
    // What the run counts as written is what the index holds: no file
    // counted as failed has its new text in.
    EXPECT_EQ(testutil::queryInt(dbPath, "SELECT count(*) FROM files WHERE content NOT LIKE 'old%'")
                  .value_or(-1),
              got.Added + got.Updated);
    EXPECT_EQ(testutil::queryInt(dbPath,
                                 "SELECT count(*) FROM pragma_integrity_check "
                                 "WHERE integrity_check <> 'ok'")
                  .value_or(-1),
              0);
    auto ftsCheck = testutil::queryInt(dbPath, "INSERT INTO fts(fts) VALUES('integrity-check')");
    EXPECT_TRUE(ftsCheck) << ftsCheck.error().message;
    // The full-text index finds exactly the rows whose text has the phrase.
    auto inStep = [&](const std::string& phrase) {
      const auto rows = testutil::queryInt(
          dbPath, "SELECT count(*) FROM files WHERE instr(content, ?) > 0", {phrase});
      const auto found = testutil::queryInt(dbPath, "SELECT count(*) FROM fts WHERE fts MATCH ?",
                                            {"\"" + phrase + "\""});
      EXPECT_EQ(rows.value_or(-1), found.value_or(-2)) << phrase;
    };
    inStep("old text");
    for (int i = 0; i < n; ++i) {
      inStep(marker(i));
      inStep(marker(100 + i));
    }

    ASSERT_TRUE(st.ExecForTesting(c.allow));
    auto after = st.IndexRoots({.Roots = {tree.path()}});
    EXPECT_FALSE(after.error);
    EXPECT_EQ(after.stats.Failed, 0);
    EXPECT_EQ(*st.Count(), 2 * n);
    for (int i = 0; i < 2 * n; ++i) {
      const std::string m = marker(i < n ? i : 100 + i - n);
      EXPECT_EQ(testutil::queryInt(dbPath, "SELECT count(*) FROM fts WHERE fts MATCH ?",
                                   {"\"" + m + "\""})
                    .value_or(-1),
                i < n ? 2 : 1)
          << m;  // a changed file's marker is in its new twin too
    }
    EXPECT_EQ(testutil::queryInt(dbPath, "SELECT count(*) FROM fts WHERE fts MATCH '\"old text\"'")
                  .value_or(-1),
              0);
  }
}

// The text a document has is what a phrase search finds: entities,
// tabs, inline markup and Latin names in legacy sheets, through a real run.
TEST_F(RunTest, PhrasesOfRealDocumentsAreFound) {
  const char* files[] = {"office/word.docx", "office/word.odt", "office/book.ods", "xls/latin.xls",
                         "text/markup.html"};
  for (const char* f : files) {
    fs::copy_file(testutil::fixture(f), tree_.path() + "/" + fs::path(f).filename().string());
  }
  run({tree_.path()});
  struct Case {
    const char* phrase;
    std::set<std::string> names;  // files it must be found in
  };
  const Case cases[] = {
      {"Lennart's Laptop", {"word.docx", "word.odt", "markup.html"}},
      {"Raphaël Hertzog", {"latin.xls"}},
      {"Stéphane", {"latin.xls"}},
      {"软件包优先级管理", {"markup.html"}},
      {"重要通知", {"markup.html"}},
      {"保留条款", {"word.docx", "word.odt"}},
      {"第二张表", {"book.ods"}},
      {"作废条款", {}},      // deleted by a tracked change
      {"font-family", {}},  // style sheet
  };
  for (const auto& c : cases) {
    auto hits = st_->Search(c.phrase, {.Mode = store::SearchMode::Exact});
    ASSERT_TRUE(hits) << c.phrase;
    std::set<std::string> names;
    for (const auto& h : *hits) names.insert(h.Name);
    EXPECT_EQ(names, c.names) << c.phrase;
  }
}

}  // namespace

// Archives, mail and OFD end to end: each kind found by a word inside it,
// each kept or left out by its kind's extensions (the window's type groups),
// and what an archive passed over is in the log beside its name.
TEST_F(RunTest, ArchivesMailAndOfdAreFoundAndFilteredByKind) {
  namespace fs = std::filesystem;
  const auto copy = [&](const std::string& from, const std::string& to) {
    fs::create_directories(fs::path(tree_.file(to)).parent_path());
    fs::copy_file(testutil::fixture(from), tree_.file(to));
  };
  copy("archive/docs.7z", "box/docs.7z");
  copy("archive/docs.tar.gz", "box/docs.tar.gz");
  copy("mail/quotation.eml", "mail/quotation.eml");
  copy("ofd/invoice.ofd", "ofd/invoice.ofd");
  // A zip whose one member is encrypted (traditional PKWARE, password
  // "pw"; the member holds "secret words"), stored as it was written.
  {
    int err = 0;
    zip_t* z = zip_open(tree_.file("box/locked.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    static const std::string data = "secret words";
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
    const zip_int64_t i = zip_file_add(z, "secret.txt", src, 0);
    ASSERT_GE(i, 0);
    ASSERT_EQ(zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), ZIP_EM_TRAD_PKWARE, "pw"), 0);
    ASSERT_EQ(zip_close(z), 0);
  }
  run({tree_.path()});

  const auto exts = [](extract::FileKind k) {
    std::vector<std::string> out;
    for (auto e : extract::extsOfKind(k)) out.emplace_back(e);
    return out;
  };
  const struct {
    const char* word;
    std::vector<std::string> names;
    extract::FileKind kind, other;
  } cases[] = {
      {"archive-zulu", {"docs.7z", "docs.tar.gz"}, extract::FileKind::Archive, extract::FileKind::Mail},
      {"mail-victor", {"quotation.eml"}, extract::FileKind::Mail, extract::FileKind::Archive},
      {"24110000000012345678", {"invoice.ofd"}, extract::FileKind::Pdf, extract::FileKind::Document},
  };
  for (const auto& c : cases) {
    for (const bool filtered : {false, true}) {
      store::SearchOpts o;
      if (filtered) o.Exts = exts(c.kind);
      auto hits = st_->Search(c.word, o);
      ASSERT_TRUE(hits) << c.word;
      std::vector<std::string> found;
      for (const auto& h : *hits) {
        if (!h.Semantic) found.push_back(h.Name);
      }
      std::sort(found.begin(), found.end());
      EXPECT_EQ(found, c.names) << c.word << (filtered ? " filtered" : "");
    }
    store::SearchOpts other;
    other.Exts = exts(c.other);
    auto none = st_->Search(c.word, other);
    ASSERT_TRUE(none);
    EXPECT_TRUE(std::none_of(none->begin(), none->end(), [](const store::Hit& h) { return !h.Semantic; }))
        << c.word;
  }
  EXPECT_EQ(loggedPrefix("部分内容未读取：" + tree_.file("box/locked.zip") + "（archive: secret.txt is encrypted"), 1u);
}
