/*
 * Exercises the platform layer against real files, environment variables, threads and child
 * processes. Path rules are tables of strings with the style passed in, so Windows paths are
 * checked without a Windows host. Disk tests work in a TempDir and compare what a call returns
 * with what was written there. The runIsolated tests hand over lambdas that return, throw, exit,
 * hang or block, and tell the outcomes apart by value or by error message. Several of them need a
 * strict order: a lock held before the fork, a flag set before the next call.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/data_dir.h"
#include "platform/dir_listing.h"
#include "platform/files.h"
#include "platform/index_log.h"
#include "platform/isolated.h"
#include "platform/paths.h"
#include "test_util.h"

using platform::PathStyle;
using testutil::TempDir;

namespace {

// Short names for the two styles keep each table row on one line.
constexpr auto W = PathStyle::Windows;
constexpr auto P = PathStyle::Posix;

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // no longer be valid afterwards. Only the pointer to the name is kept, so the name must outlive
  // the object; the tests pass literals. A null value unsets the variable for the scope.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1); else ::unsetenv(name);
  }
  // An unset variable and an empty one are different states, hence the optional: no old value
  // means unset again. Scopes for the same variable must end in reverse order, as local objects
  // do, or an inner value would be left behind.
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1); else ::unsetenv(name_);
  }
  // A copy would restore the variable a second time, possibly after someone else had set it.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Writable folders all: only a folder named bin sends the data to the home.
TEST(DataDir, OwnFolderUnlessInstalled) {
  TempDir t;
  const std::string xdg = t.file("xdg");
  const std::string own = t.file("tarnwick");
  const std::string bin = t.file("usr/bin");
  std::filesystem::create_directories(own);
  std::filesystem::create_directories(bin);
  // Cleared first, so that a value in the environment of whoever runs the tests cannot decide the
  // result.
  ScopedEnv noOverride("TARNWICK_DATA_DIR", nullptr);
  ScopedEnv home("XDG_DATA_HOME", xdg.c_str());

  EXPECT_EQ(platform::dataDirFor(own), own);
  EXPECT_EQ(platform::dataDirFor(bin), xdg + "/tarnwick");
  // The test never creates the xdg folder, so its presence shows that dataDirFor makes the whole
  // chain of folders.
  EXPECT_TRUE(std::filesystem::is_directory(xdg + "/tarnwick"));
  // The bin folder is writable, yet nothing may be left in it, not even a trial file.
  EXPECT_TRUE(std::filesystem::is_empty(bin));

  // The override wins even over the rule for bin. setenv copies the text, so the temporary string
  // may end with this statement. This scope ends before noOverride and puts back the unset state
  // that one had made.
  ScopedEnv chosen("TARNWICK_DATA_DIR", t.file("chosen").c_str());
  EXPECT_EQ(platform::dataDirFor(bin), t.file("chosen"));
  EXPECT_TRUE(std::filesystem::is_directory(t.file("chosen")));
}

TEST(Paths, CleanAndJoin) {
  struct Case {
    PathStyle style;
    std::string in, want;
  };
  // In "/a/b/../../.." the first two ".." remove b and a, and the third finds nothing above the
  // root, so "/" remains. A relative path has no such floor: "a/../.." keeps one "..". The Windows
  // form turns slashes into backslashes but leaves letter case alone, as "c:" shows.
  const Case cases[] = {
      {W, "C:\\", "C:\\"},           {W, "D:\\docs\\\\a\\", "D:\\docs\\a"},
      {W, "c:/x/./y/../z", "c:\\x\\z"}, {W, "C:\\..\\a", "C:\\a"},
      {P, "/", "/"},                 {P, "/home//u/./d/", "/home/u/d"},
      {P, "/a/b/../../..", "/"},     {P, "", "."},
      {P, "a/../..", ".."},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::cleanPath(c.in, c.style), c.want) << c.in;
  // A root already ends in its separator and must not get a second one.
  EXPECT_EQ(platform::joinPath("D:\\", "a.txt", W), "D:\\a.txt");
  EXPECT_EQ(platform::joinPath("/root/", "a.txt", P), "/root/a.txt");
  EXPECT_EQ(platform::joinPath("/", "etc", P), "/etc");
}

TEST(Paths, Extension) {
  // extOf takes no style, so both separators must end the search for a dot: "a.b" as a folder name
  // gives no extension in either form. The result is lower-cased. A leading dot counts like any
  // other, so ".bashrc" is all extension, and a final dot gives ".".
  EXPECT_EQ(platform::extOf("C:\\a\\NOTES.TXT"), ".txt");
  EXPECT_EQ(platform::extOf("/a.b/noext"), "");
  EXPECT_EQ(platform::extOf("C:\\a.b\\noext"), "");
  EXPECT_EQ(platform::extOf("/x/.bashrc"), ".bashrc");
  EXPECT_EQ(platform::extOf("/x/y."), ".");
}

TEST(Paths, SkipDirBothForms) {
  struct Case {
    PathStyle style;
    const char* path;
    bool skip;
  };
  // System names count by position: "C:\Windows" is skipped but "C:\Work\windows" is not, and
  // likewise "/usr" against "/home/u/usr". Names such as node_modules count at any depth. In the
  // Posix form a leading dot is enough, while a dot inside or at the end of a name is not.
  const Case cases[] = {
      {W, "C:\\Windows", true},          {W, "D:\\Program Files", true},
      {W, "D:\\program files (x86)", true}, {W, "C:\\Work\\windows", false},
      {W, "D:\\src\\node_modules", true}, {W, "C:\\Users\\u\\AppData", true},
      {W, "E:\\proj\\.GIT", true},        {W, "C:\\ProgramData\\x", false},
      {W, "C:\\$Recycle.Bin", true},      {W, "C:\\Data", false},
      {P, "/usr", true},                  {P, "/proc", true},
      {P, "/home/u/usr", false},          {P, "/home/u/.cache", true},
      {P, "/home/u/.local", true},        {P, "/home/u/.config", true},
      {P, "/home/u/.mozilla", true},      {P, "/home/u/.npm", true},
      {P, "/home/u/a.b", false},          {P, "/home/u/x.", false},
      {P, "/media/d/.Trash-1000", true},  {P, "/mnt/lost+found", true},
      {P, "/home/u/proj/node_modules", true}, {P, "/home/u/Documents", false},
      {P, "/home", false},                {P, "/tmp", true},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::skipDir(c.path, c.style), c.skip) << c.path;
}

TEST(Paths, PathExcludedBothForms) {
  const std::vector<std::string> win{"C:\\Data", "D:\\"};
  EXPECT_TRUE(platform::pathExcluded("c:\\data", win, W));
  EXPECT_TRUE(platform::pathExcluded("C:\\Data\\Sub", win, W));
  // A shared prefix is not enough: the next character after "C:\Data" has to be a separator, and
  // here it is "b".
  EXPECT_FALSE(platform::pathExcluded("C:\\Database", win, W));
  EXPECT_TRUE(platform::pathExcluded("D:\\", win, W));
  EXPECT_FALSE(platform::pathExcluded("D:\\x", win, W));  // a drive root matches itself only
  // The trailing slash in the excluded entry must not matter, since the folder itself is asked for
  // without it.
  const std::vector<std::string> posix{"/home/u/Data/"};
  EXPECT_TRUE(platform::pathExcluded("/home/u/Data", posix, P));
  EXPECT_TRUE(platform::pathExcluded("/home/u/Data/Sub", posix, P));
  EXPECT_FALSE(platform::pathExcluded("/home/u/data", posix, P));  // names are case-sensitive
  EXPECT_FALSE(platform::pathExcluded("/home/u/Database", posix, P));
}

TEST(DirListing, KindsAndKeys) {
  TempDir d;
  d.write("b.txt", "x");
  d.write("a/inner.txt", "y");
  // A link to a folder shows whether the listing reports the link itself or what it points to; a
  // walk that followed it would enter "a" twice.
  std::filesystem::create_directory_symlink(d.file("a"), d.file("link"));
  auto list = platform::listFolder(d.path());
  ASSERT_TRUE(list);
  // Three entries, not four: inner.txt lies one level down. The checks below go by position, so
  // they also pin the order by name.
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].name, "a");
  EXPECT_EQ((*list)[0].kind, platform::EntryKind::Folder);
  EXPECT_EQ((*list)[1].name, "b.txt");
  EXPECT_EQ((*list)[1].kind, platform::EntryKind::File);
  EXPECT_EQ((*list)[2].kind, platform::EntryKind::Link);
  EXPECT_FALSE(platform::listFolder(d.file("missing")));
  auto k1 = platform::dirKey(d.file("a"));
  auto k2 = platform::dirKey(d.file("link"));  // the key of what the link points to
  ASSERT_TRUE(k1 && k2);
  EXPECT_EQ(*k1, *k2);
  // A regular file has no folder key, even though it exists.
  EXPECT_FALSE(platform::dirKey(d.file("b.txt")));
}

// The stat read through the open folder is the one the path gives, and
// only the files asked for carry one.
TEST(DirListing, StatsOfTheFilesAskedFor) {
  TempDir d;
  d.write("a.txt", "12345");
  d.write("b.bin", "xy");
  d.write("sub/c.txt", "z");
  // The predicate sees the bare name and decides which files get a stat.
  auto list = platform::listFolderWhy(d.path(), [](std::string_view n) { return n.ends_with(".txt"); });
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  const auto& a = (*list)[0];
  ASSERT_TRUE(a.stat);
  // ASSERT rather than EXPECT, since the next lines dereference the result.
  const auto byPath = platform::statEntry(d.file("a.txt"));
  ASSERT_TRUE(byPath);
  EXPECT_EQ(a.stat->size, 5);
  EXPECT_EQ(a.stat->mtime, byPath->mtime);
  EXPECT_TRUE(a.stat->regular);
  EXPECT_FALSE((*list)[1].stat);  // b.bin: not asked for
  EXPECT_FALSE((*list)[2].stat);  // sub: a folder
  // Without a predicate no entry gets a stat, not even a.txt, which is first in the list.
  EXPECT_FALSE(platform::listFolderWhy(d.path())->front().stat);
}

TEST(DirListing, FailuresByReason) {
  using platform::ListFailure;
  // Only ENOENT and ENOTDIR mean that the folder is no longer there. I/O, network and memory
  // errors are kept apart, because they say nothing about whether its files still exist.
  const std::vector<std::pair<int, ListFailure>> cases{
      {ENOENT, ListFailure::Gone},          {ENOTDIR, ListFailure::Gone},
      {EACCES, ListFailure::Denied},        {EPERM, ListFailure::Denied},
      {EIO, ListFailure::Unreadable},       {ENOTCONN, ListFailure::Unreadable},
      {ESTALE, ListFailure::Unreadable},    {ETIMEDOUT, ListFailure::Unreadable},
      {EHOSTDOWN, ListFailure::Unreadable}, {ENOMEM, ListFailure::Unreadable},
  };
  for (const auto& [err, want] : cases) EXPECT_EQ(platform::listFailureOf(err), want) << err;
  TempDir d;
  d.write("file.txt", "x");
  EXPECT_EQ(platform::listFolderWhy(d.file("missing")).error(), ListFailure::Gone);
  // A regular file in place of a folder counts as Gone, in line with ENOTDIR in the table.
  EXPECT_EQ(platform::listFolderWhy(d.file("file.txt")).error(), ListFailure::Gone);
}

// At most the limit and one byte more are read, whatever the file holds:
// a device that never ends is found too big at once.
TEST(ReadFileUpTo, StopsOneBytePastTheLimit) {
  TempDir d;
  struct Case {
    size_t size;
    int64_t limit;
    bool tooBig;
  };
  // The limit itself still fits: 100 bytes pass at limit 100 and 101 do not. A limit of 0 accepts
  // an empty file only.
  const std::vector<Case> cases{
      {0, 0, false},   {1, 0, true},    {100, 100, false},
      {101, 100, true}, {200000, 100, true}, {200000, platform::kNoReadLimit, false},
  };
  for (const auto& c : cases) {
    // The name comes from the size, so the two rows of 200000 bytes write the same file with the
    // same content.
    const std::string p = d.write("f" + std::to_string(c.size), std::string(c.size, 'z'));
    auto r = platform::readFileUpTo(p, c.limit);
    if (c.tooBig) {
      ASSERT_FALSE(r) << c.size << " " << c.limit;
      EXPECT_EQ(r.error().code, common::ErrorCode::TooBig);
      EXPECT_EQ(r.error().message, "read " + p + ": larger than " + std::to_string(c.limit) + " bytes");
    } else {
      ASSERT_TRUE(r) << c.size << " " << c.limit;
      EXPECT_EQ(r->size(), c.size);
    }
  }
  // Reading /dev/zero never reaches an end, so the call returns only because it stops after
  // 1048576 bytes and one more.
  auto endless = platform::readFileUpTo("/dev/zero", 1 << 20);
  ASSERT_FALSE(endless);
  EXPECT_EQ(endless.error().code, common::ErrorCode::TooBig);
  // A missing file is an error too, but must not be taken for one that is too big.
  EXPECT_EQ(platform::readFileUpTo(d.file("missing"), 10).error().code, common::ErrorCode::None);
}

TEST(IndexLog, BomTimeStampAndWholeLines) {
  TempDir d;
  const std::string log = d.file("x.log");
  std::vector<std::thread> ts;
  for (int t = 0; t < 8; ++t) {
    ts.emplace_back([&, t] {
      // Each thread writes a letter of its own, so a line mixed from two threads would show in its
      // characters.
      for (int i = 0; i < 50; ++i) platform::appendLogLine(log, std::string(200, 'a' + t));
    });
  }
  for (auto& t : ts) t.join();
  auto data = platform::readWholeFile(log);
  ASSERT_TRUE(data);
  ASSERT_EQ(data->compare(0, 3, "\xEF\xBB\xBF"), 0);
  size_t lines = 0;
  size_t pos = 3;
  while (pos < data->size()) {
    size_t nl = data->find('\n', pos);
    // Must stop the test: npos + 1 is 0, and the loop would start again from the front for ever.
    ASSERT_NE(nl, std::string::npos);
    std::string line = data->substr(pos, nl - pos);
    ASSERT_EQ(line.size(), 19u + 1 + 200) << line;
    EXPECT_EQ(line[4], '-');
    EXPECT_EQ(line[10], ' ');
    EXPECT_EQ(line[13], ':');
    EXPECT_EQ(line.substr(20), std::string(200, line[20]));  // never interleaved
    ++lines;
    pos = nl + 1;
  }
  EXPECT_EQ(lines, 400u);
}

TEST(IndexLog, MigrateBom) {
  TempDir d;
  struct Case {
    std::string before, after;
  };
  // An empty log stays empty. Two of the three mark bytes are not a mark, so the whole one goes in
  // front of them. A log that has the mark is unchanged, so running the migration again does no
  // harm. The literals are split because "\xBF" directly followed by "a" would read as one longer
  // hex escape.
  const Case cases[] = {
      {"", ""},
      {"a", "\xEF\xBB\xBF" "a"},
      {"\xEF\xBB", "\xEF\xBB\xBF\xEF\xBB"},
      {"\xEF\xBB\xBF", "\xEF\xBB\xBF"},
      {"\xEF\xBB\xBF" "x", "\xEF\xBB\xBF" "x"},
  };
  for (const auto& c : cases) {
    std::string p = d.write("m.log", c.before);
    platform::migrateLogBOM(p);
    EXPECT_EQ(*platform::readWholeFile(p), c.after) << c.before.size();
  }
  platform::migrateLogBOM(d.file("none.log"));
  EXPECT_FALSE(std::filesystem::exists(d.file("none.log")));
}

TEST(RunIsolated, ResultErrorAndDeath) {
  using platform::runIsolated;
  // 200000 bytes are more than a Linux pipe holds by default, so a large result has to come back
  // whole, not just its first part.
  EXPECT_EQ(runIsolated([] { return std::string(200000, 'x'); }, 60).value(), std::string(200000, 'x'));
  EXPECT_EQ(runIsolated([]() -> std::string { throw std::runtime_error("bad cell"); }, 60).error().message,
            "bad cell");
  // _exit ends the process at once; the test goes on only because the lambda runs in the child.
  EXPECT_EQ(runIsolated([]() -> std::string { ::_exit(3); }, 60).error().message, "exited with status 3");
  auto killed = [] {
    std::raise(SIGKILL);
    return std::string();
  };
  EXPECT_EQ(runIsolated(killed, 60).error().message, "ended by signal 9");
  auto hangs = [] {
    // pause returns after a handled signal, hence the loop. The return below it is never reached
    // and only gives the lambda its result type.
    for (;;) ::pause();
    return std::string();
  };
  EXPECT_EQ(runIsolated(hangs, 1).error().message, "timed out");

  // A lock another thread holds while the child is forked stays locked in
  // the child: it is seen waiting, not left to the time limit.
  std::mutex held;
  // The first promise makes sure the lock is held before the fork; the second lets the holder go.
  // Both are declared before the thread, so they outlive it.
  std::promise<void> locked, done;
  std::jthread holder([&] {
    std::lock_guard lock(held);
    locked.set_value();
    done.get_future().wait();
  });
  locked.get_future().wait();
  // A fork copies only the calling thread. The holder does not exist in the child, so nobody there
  // can ever unlock the mutex.
  auto takesTheLock = [&] {
    std::lock_guard lock(held);
    return std::string("never");
  };
  EXPECT_EQ(runIsolated(takesTheLock, 600).error().message, "stuck on a lock");
  // Without this the holder would wait for ever and its join at the end of the test would hang.
  done.set_value();
}

// A stop flag in scope on the calling thread ends a running child (the
// program is quitting); a flag already set starts none. Other threads and
// the code after the scope are not affected.
TEST(RunIsolated, AStopInScopeEndsTheChild) {
  using platform::runIsolated;
  auto hangs = [] {
    for (;;) ::pause();
    return std::string();
  };
  std::atomic<bool> stop{false};
  {
    const platform::StopScope scope(&stop);
    // The delay lets the child start, so the flag is raised while it is running. The thread is
    // declared after the scope and is therefore joined first.
    std::jthread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      stop = true;
    });
    EXPECT_EQ(runIsolated(hangs, 600).error().message, "stopped");
    // The flag is surely set by now, since the call above ended as stopped. The lambda would
    // return at once if it were started.
    EXPECT_EQ(runIsolated([] { return std::string("x"); }, 60).error().message, "stopped");
    std::string other;
    // The new thread has no StopScope of its own, so its child runs although the flag is still
    // true.
    std::thread([&] { other = runIsolated([] { return std::string("y"); }, 60).value_or("failed"); }).join();
    EXPECT_EQ(other, "y");
  }
  // The flag is still true here as well; only the end of the scope makes the difference.
  EXPECT_EQ(runIsolated([] { return std::string("z"); }, 60).value_or("failed"), "z");
}

// The budget counts from what the child holds when forked: here twice the
// budget is held already.
TEST(RunIsolated, MemoryBudgetFromWhatTheChildHolds) {
  using platform::runIsolated;
  constexpr int64_t kMiB = int64_t{1} << 20;
  // Filling the vector makes its pages resident, so the forked child starts with 128 MiB against a
  // budget of 64.
  std::vector<char> held(static_cast<size_t>(128 * kMiB), 'h');
  auto takes = [](int64_t bytes) {
    return [bytes] {
      std::vector<char> v(static_cast<size_t>(bytes), 'x');  // written: resident
      // The result depends on an element, so the compiler cannot drop the vector.
      return std::to_string(v.size() + static_cast<size_t>(v[v.size() / 2]));
    };
  };
  // 128 MiB held and 16 more make 144, far over 64 if the budget were a plain total; counted from
  // the fork, only the 16 matter.
  EXPECT_TRUE(runIsolated(takes(16 * kMiB), 60, 64 * kMiB)) << "well inside the budget";
  // 384 MiB: past twice the budget, within what ThreadSanitizer's
  // allocator gives a child at all (it refuses 512 MiB).
  EXPECT_TRUE(runIsolated(takes(384 * kMiB), 60)) << "no budget";
  // Sanitizer builds give twice the budget; past that either way.
  EXPECT_FALSE(runIsolated(takes(384 * kMiB), 60, 64 * kMiB));
  // Reading the vector after the last run keeps it in use across all the forks above.
  EXPECT_EQ(held[held.size() - 1], 'h');
}

}  // namespace
