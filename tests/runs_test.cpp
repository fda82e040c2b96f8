// The window's logic that needs no widgets: index roots, run reports and
// the progress throttle, search history and search texts.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "app/shell/roots.h"
#include "app/shell/run_report.h"
#include "app/shell/search_texts.h"

namespace {

using platform::PathStyle;
using Strings = std::vector<std::string>;
constexpr auto W = PathStyle::Windows;
constexpr auto P = PathStyle::Posix;

// Stands in for the disk check. It compares whole strings, so a path must be asked for exactly as
// listed, without a trailing separator or another letter case.
app::IsDirFn dirsIn(std::set<std::string> dirs) {
  return [dirs = std::move(dirs)](const std::string& p) { return dirs.contains(p); };
}

TEST(RootKeys, CleanedAndFoldedInTheWindowsFormOnly) {
  // The Windows key is cleaned and lower-cased, beyond ASCII too, as Ä and Ω show. A drive root
  // keeps its backslash. The Posix key is cleaned only.
  EXPECT_EQ(platform::rootKey("C:\\Users\\U\\Documents\\", W), "c:\\users\\u\\documents");
  EXPECT_EQ(platform::rootKey("c:/users//u/./x/../Documents", W), "c:\\users\\u\\documents");
  EXPECT_EQ(platform::rootKey("D:\\", W), "d:\\");
  EXPECT_EQ(platform::rootKey("C:\\ÄRGER\\Ωmega", W), "c:\\ärger\\ωmega");
  EXPECT_EQ(platform::rootKey("/home/U/Docs/", P), "/home/U/Docs");
  // Takes keys, not raw paths: both sides must have gone through rootKey already. "c:\ab" begins
  // with "c:\a" but lies beside it, while a parent that is a root ends in a separator and needs no
  // further one. The root does not count as inside itself.
  EXPECT_TRUE(platform::keyInside("c:\\a\\b", "c:\\a", W));
  EXPECT_FALSE(platform::keyInside("c:\\ab", "c:\\a", W));
  EXPECT_TRUE(platform::keyInside("c:\\a", "c:\\", W));
  EXPECT_TRUE(platform::keyInside("/srv", "/", P));
  EXPECT_FALSE(platform::keyInside("/", "/", P));
}

TEST(Roots, DedupHidesLaterRootsInsideEarlierOnes) {
  // "hot" is what priority and custom folders give together; "all" adds the drives after them. An
  // earlier root hides a later one that is equal or inside it, but a later parent does not remove
  // an earlier child: "C:\" stays in the list after Documents. In the second case Desktop2
  // survives because it only shares a prefix with Desktop, while "E:\ÄRGER\alt" falls to
  // "e:\ärger".
  struct Case {
    const char* what;
    PathStyle style;
    Strings priority, custom, drives, hot, all;
  } cases[] = {
      {"a custom folder inside Documents is no root of automatic runs", W,
       {"C:\\Users\\u\\Documents"},
       {"C:\\Users\\u\\Documents\\proj", "E:\\Work"},
       {"C:\\", "D:\\"},
       {"C:\\Users\\u\\Documents", "E:\\Work"},
       {"C:\\Users\\u\\Documents", "E:\\Work", "C:\\", "D:\\"}},
      {"trailing separator and other letter case are duplicates", W,
       {"C:\\Users\\u\\Desktop"},
       {"c:\\users\\U\\DESKTOP\\", "C:\\Users\\u\\Desktop2", "e:\\ärger", "E:\\ÄRGER\\alt"},
       {},
       {"C:\\Users\\u\\Desktop", "C:\\Users\\u\\Desktop2", "e:\\ärger"},
       {"C:\\Users\\u\\Desktop", "C:\\Users\\u\\Desktop2", "e:\\ärger"}},
      {"a drive root first hides everything on it", W,
       {},
       {"D:\\", "d:\\data"},
       {"D:\\", "C:\\"},
       {"D:\\"},
       {"D:\\", "C:\\"}},
      {"the POSIX form keeps letter case apart", P,
       {"/home/u/Documents"},
       {"/home/u/Documents/proj", "/home/u/documents", "/home/u/Documents/", "/data"},
       {"/", "/media/u/USB"},
       {"/home/u/Documents", "/home/u/documents", "/data"},
       // "/" stays beside the folders before it and covers the mounts after it.
       {"/home/u/Documents", "/home/u/documents", "/data", "/"}},
  };
  // Both functions run on the same input, so the shared part of the two lists has to come out in
  // the same order.
  for (const auto& c : cases) {
    EXPECT_EQ(app::hotRoots(c.priority, c.custom, c.style), c.hot) << c.what;
    EXPECT_EQ(app::collectRoots(c.priority, c.custom, c.drives, c.style), c.all) << c.what;
  }
}

TEST(Roots, PriorityCandidatesAndOneDrive) {
  // With no folders given in the middle field, the usual three are built below the home folder,
  // and again below OneDrive.
  app::PriorityEnv env{"C:\\Users\\u", {}, "C:\\Users\\u\\OneDrive"};
  EXPECT_EQ(app::priorityCandidates(env, W),
            (Strings{"C:\\Users\\u\\Desktop", "C:\\Users\\u\\Documents", "C:\\Users\\u\\Downloads",
                     "C:\\Users\\u\\xwechat_files", "C:\\Users\\u\\OneDrive",
                     "C:\\Users\\u\\OneDrive\\Desktop", "C:\\Users\\u\\OneDrive\\Documents",
                     "C:\\Users\\u\\OneDrive\\Downloads"}));
  // Only existing folders; OneDrive hides its own subfolders.
  auto isDir = dirsIn({"C:\\Users\\u\\Documents", "C:\\Users\\u\\OneDrive",
                       "C:\\Users\\u\\OneDrive\\Desktop", "C:\\Users\\u\\OneDrive\\Documents"});
  const Strings prio = app::priorityRoots(env, isDir, W);
  // priorityRoots only drops what does not exist and keeps the order; the folders nested in
  // OneDrive are still there.
  EXPECT_EQ(prio, (Strings{"C:\\Users\\u\\Documents", "C:\\Users\\u\\OneDrive",
                           "C:\\Users\\u\\OneDrive\\Desktop", "C:\\Users\\u\\OneDrive\\Documents"}));
  // The nested ones go only in this step, where hotRoots removes duplicates.
  EXPECT_EQ(app::hotRoots(prio, {}, W),
            (Strings{"C:\\Users\\u\\Documents", "C:\\Users\\u\\OneDrive"}));

  // No home: no candidates at all, OneDrive included.
  EXPECT_TRUE(app::priorityCandidates({"", {}, "C:\\OneDrive"}, W).empty());
  // The XDG folders as given, then xwechat_files; no OneDrive when unset.
  app::PriorityEnv linux{"/home/u", {"/home/u/桌面", "/home/u/文档", "/home/u/下载"}, ""};
  EXPECT_EQ(app::priorityCandidates(linux, P),
            (Strings{"/home/u/桌面", "/home/u/文档", "/home/u/下载", "/home/u/xwechat_files"}));
}

TEST(Roots, EffectiveRootsAndCustomDuplicates) {
  const Strings all{"/a", "/b"};
  // An empty choice means all roots. A chosen folder replaces the list and need not be in it.
  EXPECT_EQ(app::effectiveRoots("", all), all);
  EXPECT_EQ(app::effectiveRoots("/media/u/USB", all), Strings{"/media/u/USB"});

  const Strings custom{"D:\\Data", "/srv/Share"};
  // The Windows form ignores letter case, beyond ASCII too; the Posix form compares exactly.
  EXPECT_TRUE(app::customDirKnown(custom, "d:\\data", W));
  EXPECT_TRUE(app::customDirKnown({"E:\\ÄRGER"}, "e:\\ärger", W));
  EXPECT_FALSE(app::customDirKnown(custom, "D:\\Data\\", W));  // compared without cleaning
  EXPECT_TRUE(app::customDirKnown(custom, "/srv/Share", P));
  EXPECT_FALSE(app::customDirKnown(custom, "/srv/share", P));
}

TEST(Roots, MountedDrivesKeepLocalBlockDevices) {
  // Lines in the format of /proc/self/mountinfo. The fourth field is the root within the file
  // system, the fifth the mount point, and the type and device follow the lone dash. Optional
  // fields such as shared:1 may stand before the dash, so the type has no fixed column. "\040" is
  // an escaped space. The line for /etc/hosts has a root other than "/", which marks a bind mount.
  const std::string mountinfo =
      "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
      "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "30 27 8:17 / /media/u/USB rw,nosuid shared:1 - vfat /dev/sdb1 rw\n"
      "31 27 8:33 / /media/u/My\\040Disk rw - fuseblk /dev/sdc1 rw\n"
      "32 27 0:45 / /mnt/share rw - nfs4 server:/export rw\n"
      "33 27 0:46 / /home/u/remote rw - fuse.sshfs u@host:/ rw\n"
      "34 27 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
      "35 27 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n"
      "36 27 254:0 /etc/hosts /etc/hosts rw - ext4 /dev/vda rw\n"
      "37 27 0:50 / /tmp rw - tmpfs tmpfs rw\n"
      "38 27 8:49 / /data rw - btrfs /dev/sdd1 rw\n"
      "39 27 8:49 / /data rw - btrfs /dev/sdd1 rw\n"
      "40 27 8:65 / /media/u/gone rw - ext4 /dev/sde1 rw\n"
      "garbage line\n";
  // The network shares, the snap, /boot/efi and /tmp are listed as existing, so they have to be
  // dropped for their type, device or place. /media/u/gone is not listed, and its local ext4
  // device does not save it.
  auto isDir = dirsIn({"/", "/media/u/USB", "/media/u/My Disk", "/mnt/share", "/home/u/remote",
                       "/snap/core/1", "/boot/efi", "/tmp", "/data"});
  // The result is sorted, and /data appears once although it is mounted twice.
  EXPECT_EQ(app::mountedDrives(mountinfo, isDir),
            (Strings{"/", "/data", "/media/u/My Disk", "/media/u/USB"}));
}

TEST(Roots, NewDrivesAndPeriodicRuns) {
  EXPECT_FALSE(app::hasNewDrive({"/", "/media/a"}, {"/"}));  // removed: only forgotten
  EXPECT_TRUE(app::hasNewDrive({"/"}, {"/", "/media/a"}));
  // The same drives in another order are no news: the lists are compared by content.
  EXPECT_FALSE(app::hasNewDrive({"/", "/media/a"}, {"/media/a", "/"}));
  using namespace std::chrono_literals;
  const auto t0 = std::chrono::steady_clock::time_point{} + 100h;
  // No time has passed, yet the run is full, because the flag says that none has been completed so
  // far.
  EXPECT_TRUE(app::periodicRunIsFull(t0, t0, false));  // never a full run yet
  // The border is 1800 seconds, half an hour, and belongs to the full side.
  EXPECT_FALSE(app::periodicRunIsFull(t0, t0 + 1799s, true));
  EXPECT_TRUE(app::periodicRunIsFull(t0, t0 + 1800s, true));
}

TEST(RunReport, ThrottleSteps) {
  using namespace std::chrono_literals;
  app::ProgressThrottle th;
  // Time is passed in, so the steps below are exact to the millisecond and nothing sleeps.
  const auto t = std::chrono::steady_clock::time_point{} + 1h;
  // Each call changes the throttle, so the lines below depend on their order and cannot be moved
  // around.
  auto passes = [&](int64_t done, int64_t total, std::chrono::milliseconds at) {
    return th.offer(done, total, "/x/f.txt", t + at).has_value();
  };
  // A total of 0 means scanning. The report at 0 ms starts the clock; 499 ms is one too few, and
  // the dropped offer does not restart it, so 500 ms passes.
  EXPECT_TRUE(passes(1, 0, 0ms));     // the first report always
  EXPECT_FALSE(passes(50, 0, 499ms));  // scanning: 500 ms apart
  EXPECT_TRUE(passes(80, 0, 500ms));
  // The first offer with a total: 1 of 200 is 0.5 %, cut down to 0, and counts as new after the
  // scan.
  EXPECT_TRUE(passes(1, 200, 600ms));    // 0 %: a new percentage
  EXPECT_TRUE(passes(2, 200, 610ms));    // 1 %
  // 3 of 200 is still 1 %, and the last report was at 610 ms: 999 ms have passed here and 1000 in
  // the next line.
  EXPECT_FALSE(passes(3, 200, 1609ms));  // still 1 %, less than a second
  EXPECT_TRUE(passes(3, 200, 1610ms));   // a second later
  // Only 90 ms after the report at 1610 ms, well short of the 500 that scanning needs.
  EXPECT_FALSE(passes(3, 0, 1700ms));    // scanning shares the last report time
  // Done equal to total passes whatever the time or percentage, as the repeat 1 ms later shows.
  EXPECT_TRUE(passes(200, 200, 1700ms));  // the last file always
  EXPECT_TRUE(passes(200, 200, 1701ms));

  auto r = th.offer(150, 200, "/x/dir/名单.xlsx", t + 5s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->percent, 75);
  // The first flag wins over the second: full speed is named even in an automatic run. Only the
  // file name is shown, not its path.
  EXPECT_EQ(app::progressStatusText(*r, true, true), "正在全速索引 150/200：名单.xlsx");
  EXPECT_EQ(app::progressStatusText(*r, false, true), "正在自动索引 150/200：名单.xlsx");
  EXPECT_EQ(app::progressStatusText(*r, false, false), "正在索引 150/200：名单.xlsx");
  // A slow file takes the place of the last one done, its seconds before its name.
  EXPECT_EQ(app::progressStatusText(*r, false, false, app::SlowFile{"/x/年报.pdf", 9}),
            "正在索引 150/200 · 读取已 9 秒：年报.pdf");
  auto s = th.offer(42, 0, "/x", t + 10s);
  ASSERT_TRUE(s);
  // With no total yet, the text gives the count found and leaves out path and percentage.
  EXPECT_EQ(app::progressStatusText(*s, true, false), "正在扫描文件… 已发现 42 个文档");
}

TEST(RunReport, ThrottleUnderConcurrentCalls) {
  app::ProgressThrottle th;
  const auto t = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  constexpr int kThreads = 4, kTotal = 2000;
  // One count shared by every caller, as a run's settled files are: the
  // callers race for the lock, so neighbouring counts may arrive swapped.
  std::atomic<int> next{0}, reports{0}, lastFileReports{0};
  std::vector<std::jthread> threads;
  for (int k = 0; k < kThreads; ++k) {
    threads.emplace_back([&] {
      // The atomic increment gives out each number from 1 to 2000 once; every thread stops at its
      // first number beyond that.
      for (int done = ++next; done <= kTotal; done = ++next) {
        if (th.offer(done, kTotal, "/f", t)) {
          ++reports;
          if (done == kTotal) ++lastFileReports;
        }
      }
    });
  }
  // Destroying the threads joins them, so the counters are final before they are read.
  threads.clear();
  // The clock stands still: a report only for a change of percentage or the
  // last file; counts swapped at a percentage border add a few.
  EXPECT_EQ(lastFileReports.load(), 1);
  // 0 to 100 % are 101 different values, and each must be reported at least once. The upper bound
  // of 500 leaves room for swapped counts but fails if the throttle lets most of them through.
  EXPECT_GE(reports.load(), 101);
  EXPECT_LT(reports.load(), kTotal / 4);
}

TEST(RunReport, DurationFormat) {
  // Rounded to whole seconds first and split afterwards: 59.5 becomes 60 and so "1m0s", never
  // "60s", while 61.49 becomes 61. Once there are hours, zero minutes are written too.
  struct {
    double s;
    const char* text;
  } cases[] = {{125, "2m5s"}, {3603, "1h0m3s"}, {0.4, "0s"},  {0.5, "1s"},
               {59.5, "1m0s"}, {3600, "1h0m0s"}, {61.49, "1m1s"}, {0, "0s"}};
  for (const auto& c : cases) EXPECT_EQ(app::formatDuration(c.s), c.text) << c.s;
}

TEST(RunReport, StartAndEndTexts) {
  // The first flag, for the first use, decides alone; the second separates automatic from manual
  // only without it.
  EXPECT_EQ(app::startStatusText(true, true), "首次使用：正在全速建立索引，期间可以照常搜索…");
  EXPECT_EQ(app::startStatusText(false, true), "正在自动索引…");
  EXPECT_EQ(app::startStatusText(false, false), "正在索引…");
  EXPECT_EQ(app::startLogLine(true, {"/a", "/b c"}), "开始索引（自动），目录：/a; /b c");
  EXPECT_EQ(app::startLogLine(false, {"D:\\"}), "开始索引（手动），目录：D:\\");

  // The texts show the order of the fields after the first: added, updated, removed, failed. The
  // leading 10 appears in none of them.
  store::IndexStats none{10, 0, 0, 0, 2};
  store::IndexStats some{10, 3, 1, 2, 1};
  // An automatic run that changed nothing only says it is ready and does not mention the 2 failed
  // reads. A manual run lists all its counts, zeros included.
  EXPECT_EQ(app::endStatusText(true, none, 42, 1), "就绪 · 已索引 42 个文件");
  EXPECT_EQ(app::endStatusText(true, some, 43, 1),
            "自动更新完成 · 已索引 43 个文件（新增 3，更新 1，移除 2）");
  EXPECT_EQ(app::endStatusText(false, none, 42, 125.2),
            "索引完成：共 42 个文件（新增 0，更新 0，移除 0，读取失败 2），耗时 2m5s");
  // The log line has an error field in any case; without an error it reads "<nil>".
  EXPECT_EQ(app::endLogLine(some, std::nullopt),
            "索引结束：新增 3，更新 1，移除 2，失败 1，err=<nil>");
  EXPECT_EQ(app::endLogLine(none, common::Error{"sql: database is closed"}),
            "索引结束：新增 0，更新 0，移除 0，失败 2，err=sql: database is closed");
}

TEST(SearchTexts, HistoryOrderDedupAndLimit) {
  Strings h;
  // Each call returns a new list with the latest query in front, so q20 leads and q1 is last.
  for (int i = 1; i <= 20; ++i) h = app::pushedHistory(h, "q" + std::to_string(i));
  ASSERT_EQ(h.size(), 20u);
  EXPECT_EQ(h.front(), "q20");
  EXPECT_EQ(h.back(), "q1");
  h = app::pushedHistory(h, "q21");  // the 21st distinct query pushes the oldest out
  EXPECT_EQ(h.size(), 20u);
  EXPECT_EQ(h.front(), "q21");
  EXPECT_EQ(h.back(), "q2");
  // The query is in the list already, so it moves and nothing has to drop out: the size stays 20
  // and q21 slips to second place.
  h = app::pushedHistory(h, "q10");  // moved to the top, kept once
  EXPECT_EQ(h.size(), 20u);
  EXPECT_EQ(h[0], "q10");
  EXPECT_EQ(h[1], "q21");
  EXPECT_EQ(std::count(h.begin(), h.end(), "q10"), 1);
  // Another letter case is a new query, so both spellings stay and the oldest one leaves.
  h = app::pushedHistory(h, "Q10");  // case matters
  EXPECT_EQ(h[0], "Q10");
  EXPECT_EQ(h[1], "q10");
  EXPECT_EQ(h.size(), 20u);
}

TEST(SearchTexts, OptionsAndCells) {
  // A row of -1, no choice, falls back to the first entry, here and for the scope below.
  EXPECT_EQ(app::modeForRow(-1), store::SearchMode::Normal);
  EXPECT_EQ(app::modeForRow(0), store::SearchMode::Normal);
  EXPECT_EQ(app::modeForRow(1), store::SearchMode::Exact);
  EXPECT_EQ(app::modeForRow(2), store::SearchMode::Regex);
  EXPECT_EQ(app::modeForRow(3), store::SearchMode::Fts);
  EXPECT_EQ(app::modeForRow(4), store::SearchMode::Semantic);
  EXPECT_EQ(app::scopeForRow(-1), store::SearchScope::All);
  EXPECT_EQ(app::scopeForRow(1), store::SearchScope::Name);
  EXPECT_EQ(app::scopeForRow(2), store::SearchScope::Content);

  using platform::PathStyle;
  // The Windows form splits at either separator and keeps the spelling of the path. The folder of
  // a file directly in a root is the root with its separator. A name without a separator has no
  // folder and gives an empty text.
  struct {
    const char* path;
    PathStyle style;
    const char* folder;
  } folders[] = {
      {"C:\\docs\\a.txt", PathStyle::Windows, "C:\\docs"},
      {"C:\\a.txt", PathStyle::Windows, "C:\\"},
      {"C:/docs/a.txt", PathStyle::Windows, "C:/docs"},
      {"/home/u/a.txt", PathStyle::Posix, "/home/u"},
      {"/a.txt", PathStyle::Posix, "/"},
      // On Linux a backslash is an ordinary character of a file name.
      {"/home/u/a\\b.txt", PathStyle::Posix, "/home/u"},
      {"/home/u/x\\y\\c.txt", PathStyle::Posix, "/home/u"},
      {"/a\\b.txt", PathStyle::Posix, "/"},
      {"a\\b.txt", PathStyle::Posix, ""},
  };
  for (const auto& c : folders) {
    EXPECT_EQ(app::parentFolder(c.path, c.style), c.folder) << c.path;
  }
  // Only the leading dot goes; the inner one of ".tar.gz" stays.
  EXPECT_EQ(app::typeCell(".docx"), "DOCX");
  EXPECT_EQ(app::typeCell(""), "");
  EXPECT_EQ(app::typeCell(".tar.gz"), "TAR.GZ");
}

TEST(SearchTexts, DoneTextLimitAndNote) {
  // The arguments are the count, the display limit, the seconds and the number of semantic hits
  // among the results. Seconds are shown with three decimals, and the note in brackets appears
  // only when that last number is above 0.
  EXPECT_EQ(app::searchDoneText(3, 500, 0.0421, 0), "返回 3 个结果，耗时 0.042 秒，搜索完成。");
  EXPECT_EQ(app::searchDoneText(5, 500, 1.5, 2),
            "返回 5 个结果，耗时 1.500 秒，搜索完成。（含 2 个语义相近结果）");
  // One below the limit gives the plain text. A count equal to the limit, as in the next call,
  // adds the remark, since more matches may exist than are shown.
  EXPECT_EQ(app::searchDoneText(499, 500, 0, 0), "返回 499 个结果，耗时 0.000 秒，搜索完成。");
  EXPECT_EQ(app::searchDoneText(500, 500, 0, 0),
            "返回 500 个结果（已达显示上限），耗时 0.000 秒，搜索完成。");
}

}  // namespace
