// Settings file and log files of the application shell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "app/shell/error_texts.h"
#include "app/shell/logs.h"
#include "platform/index_log.h"
#include "app/shell/settings.h"
#include "platform/files.h"
#include "test_util.h"

namespace {

using app::Settings;
using testutil::TempDir;

// The three bytes of the UTF-8 byte order mark, which the log tests expect once at the start of a
// file.
const std::string kBOM = "\xEF\xBB\xBF";

// A failed read returns a marker text instead of an empty string, so a missing file cannot pass
// for an empty one in a comparison.
std::string readAll(const std::string& path) {
  auto r = platform::readWholeFile(path);
  return r ? *r : std::string("<unreadable>");
}

// Runs fn in a child process and returns its exit status.
template <class Fn>
int inChild(Fn fn) {
  // The child leaves through _exit, so it neither runs the remaining tests nor the parent's exit
  // handlers. A gtest failure inside fn would stay in the child, so fn has to report through its
  // exit status; returning normally counts as 0.
  pid_t pid = ::fork();
  if (pid == 0) {
    fn();
    ::_exit(0);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  // A child killed by a signal gives -1, which no normal exit status can equal.
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A record with values that stress the writer: a negative position, Chinese text, quotes and a
// backslash. The sort, the recognition switch and the unknown keys stay at their defaults, so the
// exact bytes expected below do not contain them.
Settings filled() {
  Settings s;
  s.Roots = {"/old"};
  s.CustomDirs = {"/home/u/项目", "/data/a \"q\" \\b"};
  s.History = {"合同 2024", "SKU-1"};
  s.TypeNames = {"电子表格"};
  s.WinX = -8;
  s.WinY = 20;
  s.WinW = 1240;
  s.WinH = 800;
  s.WinMax = true;
  s.ColWidths = {185, 118, 220, 56};
  s.AutoIndex = false;
  s.ExcludedDirs = {"/tmp/x"};
  s.TrayHintShown = true;
  s.MaxFileMB = 128;
  s.DialogDir = "/home/u/文档";
  return s;
}

// ---- settings ----

TEST(Settings, MissingFileGivesDefaultsWithAutoIndexOn) {
  TempDir dir;
  Settings s = app::loadSettings(dir.file("settings.json"));
  // Comparing with Settings{} alone would still pass if a default itself changed, so the values
  // that matter are also checked one by one.
  EXPECT_EQ(s, Settings{});
  EXPECT_TRUE(s.AutoIndex);
  EXPECT_TRUE(s.CustomDirs.empty());
  EXPECT_EQ(s.MaxFileMB, 0);
}

// The default is on, so a file without the key must not read as false, the value a plain bool
// would fall back to.
TEST(Settings, AutoIndexDefaultsOnWhenTheKeyIsMissing) {
  EXPECT_TRUE(app::decodeSettings(R"({"history":["a"],"win_max":true})").AutoIndex);
  EXPECT_FALSE(app::decodeSettings(R"({"auto_index": false})").AutoIndex);
  EXPECT_TRUE(app::decodeSettings(R"({"auto_index": true})").AutoIndex);
  // A wrong-typed value is skipped and leaves the default.
  EXPECT_TRUE(app::decodeSettings(R"({"auto_index": "no"})").AutoIndex);
}

TEST(Settings, OldRootsBecomeCustomFolders) {
  struct Case {
    const char* json;
    std::vector<std::string> custom;
  } cases[] = {
      {R"({"roots":["D:\\docs","/srv/a"]})", {"D:\\docs", "/srv/a"}},
      {R"({"roots":["/srv/a"],"custom_dirs":[]})", {"/srv/a"}},
      {R"({"roots":["/srv/a"],"custom_dirs":null})", {"/srv/a"}},
      {R"({"roots":["/srv/a"],"custom_dirs":["/mine"]})", {"/mine"}},
      {R"({"roots":[],"custom_dirs":["/mine"]})", {"/mine"}},
  };
  // The old roots fill CustomDirs only while custom_dirs is missing, null or empty. Once it holds
  // a folder, as with "/mine", the roots leave it alone.
  for (const auto& c : cases) {
    Settings s = app::decodeSettings(c.json);
    EXPECT_EQ(s.CustomDirs, c.custom) << c.json;
  }
  // Roots is kept as read, and the next save writes both keys.
  Settings s = app::decodeSettings(R"({"roots":["/srv/a"]})");
  EXPECT_EQ(s.Roots, std::vector<std::string>{"/srv/a"});
  std::string out = app::encodeSettings(s);
  EXPECT_NE(out.find("\"roots\": [\n  \"/srv/a\"\n ]"), std::string::npos) << out;
  EXPECT_NE(out.find("\"custom_dirs\": [\n  \"/srv/a\"\n ]"), std::string::npos) << out;
}

TEST(Settings, TheSortIsWrittenOnlyWhileTheListIsSorted) {
  // Files of earlier versions have no sort: the search's order.
  Settings old = app::decodeSettings(R"({"col_widths":[1,2,3,4]})");
  // -1 stands for no sorted column, so column 0 remains usable as a real one.
  EXPECT_EQ(old.SortColumn, -1);
  EXPECT_EQ(old.SortOrder, 0);
  EXPECT_EQ(app::encodeSettings(old).find("sort_"), std::string::npos);

  Settings sorted;
  sorted.SortColumn = 1;
  sorted.SortOrder = 1;
  const std::string out = app::encodeSettings(sorted);
  // The sort keys come after max_file_mb, and dialog_dir is absent because it is empty.
  EXPECT_TRUE(out.ends_with(" \"max_file_mb\": 0,\n \"sort_column\": 1,\n \"sort_order\": 1\n}")) << out;
  EXPECT_EQ(app::decodeSettings(out), sorted);
  // Back to the search's order, the keys go: they are not kept as a later version's.
  Settings unsorted = app::decodeSettings(out);
  // SortOrder is still 1 here: the column alone decides whether the two keys are written.
  unsorted.SortColumn = -1;
  EXPECT_EQ(app::encodeSettings(unsorted).find("sort_"), std::string::npos);
}

// Recognition is on by default and in files of earlier versions; only
// "off" is written, and it reads back.
TEST(Settings, RecognitionIsWrittenOnlyWhenOff) {
  EXPECT_TRUE(app::decodeSettings(R"({"auto_index": false})").RecogniseText);
  EXPECT_EQ(app::encodeSettings(Settings{}).find("recognise_text"), std::string::npos);
  Settings off;
  off.RecogniseText = false;
  const std::string out = app::encodeSettings(off);
  EXPECT_TRUE(out.ends_with(" \"max_file_mb\": 0,\n \"recognise_text\": false\n}")) << out;
  EXPECT_EQ(app::decodeSettings(out), off);
  // The key is a known one, so it must not also land among the unknown keys that are carried
  // along.
  EXPECT_TRUE(app::decodeSettings(out).OtherKeys.empty());
}

TEST(Settings, WrongTypedKeysAreSkippedOthersKept) {
  // One bad element drops its whole list: "history" and "col_widths" both start with a good value
  // and still end up empty. For numbers, 1.5 is no integer and 9999999999 does not fit a 32-bit
  // int, so both leave the default; 1 is not accepted for a bool either.
  Settings s = app::decodeSettings(R"({
    "roots": "not a list",
    "custom_dirs": ["/kept"],
    "history": ["a", 1],
    "type_names": [["nested"]],
    "win_x": "12",
    "win_y": 34,
    "win_w": 1.5,
    "win_h": 9999999999,
    "win_max": 1,
    "col_widths": [10, "20"],
    "auto_index": false,
    "excluded_dirs": {"a": 1},
    "tray_hint_shown": true,
    "max_file_mb": "64",
    "dialog_dir": ["/x"],
    "unknown_key": [1, 2, 3]
  })");
  Settings want;
  want.CustomDirs = {"/kept"};
  want.WinY = 34;
  want.AutoIndex = false;
  want.TrayHintShown = true;
  // Unknown keys are held together as the text of one compact JSON object. The encoder lays them
  // out again with the file's own indentation, as the next check shows.
  want.OtherKeys = R"({"unknown_key":[1,2,3]})";
  EXPECT_EQ(s, want);
  // Written back after the known keys, so a later version's keys survive.
  const std::string out = app::encodeSettings(s);
  EXPECT_NE(out.find("\"unknown_key\": [\n  1,"), std::string::npos) << out;
  EXPECT_EQ(app::decodeSettings(out), s);
}

TEST(Settings, NullListsReadAsEmpty) {
  Settings s = app::decodeSettings(
      R"({"history":null,"col_widths":null,"excluded_dirs":[],"win_x":null,"max_file_mb":32})");
  // A null list reads as empty and a null number as its default, and neither stops the keys after
  // it from being read.
  EXPECT_TRUE(s.History.empty());
  EXPECT_TRUE(s.ColWidths.empty());
  EXPECT_EQ(s.WinX, 0);
  EXPECT_EQ(s.MaxFileMB, 32);
}

// Broken text is refused as a whole: in the first two cases custom_dirs could be read before the
// error, yet nothing of it is kept. Valid JSON that is not an object, such as a list or a string,
// also gives the defaults.
TEST(Settings, InvalidJsonGivesDefaults) {
  for (const char* text : {
           R"({"custom_dirs":["/a"],"auto_index":false,)",  // cut short
           R"({"custom_dirs":["/a"]} trailing)",
           "[1,2,3]",
           "",
           "\"just a string\"",
       }) {
    Settings s = app::decodeSettings(text);
    EXPECT_EQ(s, Settings{}) << text;
  }
}

TEST(Settings, StrayBytesDoNotLoseTheFile) {
  // A hand-edited file with one byte that is not UTF-8 keeps its other keys.
  Settings s = app::decodeSettings("{\"custom_dirs\":[\"/a\\u4e2d\xff\"],\"max_file_mb\":32}");
  EXPECT_EQ(s.CustomDirs, std::vector<std::string>{"/a\u4e2d\uFFFD"});
  EXPECT_EQ(s.MaxFileMB, 32);
}

// Holds the file format byte for byte: fixed key order, one space of indentation per level, empty
// lists on one line and no newline at the end.
TEST(Settings, SavedBytesAreExact) {
  TempDir dir;
  const std::string path = dir.file("settings.json");
  ASSERT_TRUE(app::saveSettings(path, Settings{}));
  EXPECT_EQ(readAll(path),
            "{\n"
            " \"roots\": [],\n"
            " \"custom_dirs\": [],\n"
            " \"history\": [],\n"
            " \"type_names\": [],\n"
            " \"win_x\": 0,\n"
            " \"win_y\": 0,\n"
            " \"win_w\": 0,\n"
            " \"win_h\": 0,\n"
            " \"win_max\": false,\n"
            " \"col_widths\": [],\n"
            " \"auto_index\": true,\n"
            " \"excluded_dirs\": [],\n"
            " \"tray_hint_shown\": false,\n"
            " \"max_file_mb\": 0\n"
            "}");

  ASSERT_TRUE(app::saveSettings(path, filled()));
  EXPECT_EQ(readAll(path),
            "{\n"
            " \"roots\": [\n"
            "  \"/old\"\n"
            " ],\n"
            " \"custom_dirs\": [\n"
            "  \"/home/u/项目\",\n"
            "  \"/data/a \\\"q\\\" \\\\b\"\n"
            " ],\n"
            " \"history\": [\n"
            "  \"合同 2024\",\n"
            "  \"SKU-1\"\n"
            " ],\n"
            " \"type_names\": [\n"
            "  \"电子表格\"\n"
            " ],\n"
            " \"win_x\": -8,\n"
            " \"win_y\": 20,\n"
            " \"win_w\": 1240,\n"
            " \"win_h\": 800,\n"
            " \"win_max\": true,\n"
            " \"col_widths\": [\n"
            "  185,\n"
            "  118,\n"
            "  220,\n"
            "  56\n"
            " ],\n"
            " \"auto_index\": false,\n"
            " \"excluded_dirs\": [\n"
            "  \"/tmp/x\"\n"
            " ],\n"
            " \"tray_hint_shown\": true,\n"
            " \"max_file_mb\": 128,\n"
            " \"dialog_dir\": \"/home/u/文档\"\n"
            "}");
  EXPECT_EQ(app::loadSettings(path), filled());
  // The new content goes through a file with the suffix .tmp, which must be gone after a
  // successful save.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(Settings, InvalidUtf8InTheRecordStillSaves) {
  TempDir dir;
  Settings s;
  // 0xC3 starts a two-byte character whose second byte is missing. The reader gets one replacement
  // character in its place, and the entry before it is unharmed.
  s.History = {"ok", std::string("bad\xC3", 4)};
  ASSERT_TRUE(app::saveSettings(dir.file("settings.json"), s));
  Settings back = app::loadSettings(dir.file("settings.json"));
  ASSERT_EQ(back.History.size(), 2u);
  EXPECT_EQ(back.History[0], "ok");
  EXPECT_EQ(back.History[1], "bad\uFFFD");
}

TEST(Settings, SaveInterruptedBeforeRenameKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.file("settings.json");
  ASSERT_TRUE(app::saveSettings(path, filled()));
  const std::string before = readAll(path);

  // The child dies after writing the new content but before it takes the
  // file's place, as a crash or power cut would stop it.
  Settings changed = filled();
  changed.CustomDirs.push_back("/new");
  // The third argument is called once the new content is written but before the rename. Exiting
  // there with 7 also proves that the call was reached, because a save that ran to its end would
  // give 0.
  int status = inChild([&] { (void)app::saveSettings(path, changed, [] { ::_exit(7); }); });
  ASSERT_EQ(status, 7);

  EXPECT_EQ(readAll(path), before);
  EXPECT_EQ(app::loadSettings(path), filled());

  // The next save replaces the leftover temporary file and succeeds.
  ASSERT_TRUE(app::saveSettings(path, changed));
  // Loading the full changed record shows that nothing of the interrupted attempt was mixed into
  // the new file.
  EXPECT_EQ(app::loadSettings(path), changed);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(Settings, SaveIntoMissingFolderFailsQuietly) {
  TempDir dir;
  // The parent folders are not created; the caller only learns of the failure from the return
  // value.
  EXPECT_FALSE(app::saveSettings(dir.file("no/such/settings.json"), filled()));
}

TEST(Settings, MaxFileBytes) {
  struct {
    int mb;
    int64_t bytes;
  } cases[] = {{0, 67108864}, {-3, 67108864}, {1, 1048576}, {32, 33554432}, {64, 67108864},
               {128, 134217728},
               // Hand-edited beyond the 1 TiB ceiling: the ceiling, never an overflow.
               {1048576, 1LL << 40}, {1048577, 1LL << 40}, {2147483647, 1LL << 40}};
  // Zero and negative values mean 64 MiB, which is 67108864 bytes. 1048576 MiB is exactly the
  // ceiling of 2^40 bytes, so the next value up already has to be cut back. The product needs 64
  // bits, since 2048 MiB is already past a 32-bit int.
  for (auto c : cases) EXPECT_EQ(app::maxFileBytes(c.mb), c.bytes) << c.mb;
}

// ---- logs ----

TEST(Logs, BOMOnlyIntoAnEmptyFile) {
  TempDir dir;
  for (const std::string& start : {std::string(), std::string("x")}) {
    std::string path = dir.write("f" + std::to_string(start.size()), start);
    std::FILE* f = std::fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    platform::writeBOMIfEmpty(f);
    // Flushing puts the first mark into the file, so the second call meets a file that is no
    // longer empty and must add nothing.
    std::fflush(f);
    platform::writeBOMIfEmpty(f);
    std::fclose(f);
    EXPECT_EQ(readAll(path), start.empty() ? kBOM : start);
  }
}

TEST(Logs, MigrateLogBOM) {
  // Covers the sizes around the three bytes of the mark. An empty file stays empty, and a file
  // with the mark is left alone. A partial mark, or one that differs in its last byte, counts as
  // ordinary content, so the full mark goes in front and the old bytes stay.
  struct {
    std::string before, after;
  } cases[] = {
      {"", ""},
      {"a", kBOM + "a"},
      {"ab", kBOM + "ab"},
      {"\xEF\xBB", kBOM + "\xEF\xBB"},
      {"abc", kBOM + "abc"},
      {kBOM, kBOM},
      {kBOM + "2024-01-01 00:00:00 x\n", kBOM + "2024-01-01 00:00:00 x\n"},
      {"\xEF\xBB\xBE", kBOM + "\xEF\xBB\xBE"},
  };
  TempDir dir;
  int i = 0;
  for (const auto& c : cases) {
    std::string path = dir.write("log" + std::to_string(i++), c.before);
    platform::migrateLogBOM(path);
    EXPECT_EQ(readAll(path), c.after) << "size " << c.before.size();
  }
}

TEST(Logs, IndexLogLines) {
  TempDir dir;
  // A zero-length file gets the mark with its first line.
  std::string path = dir.write("lumbrake-index.log", "");
  app::IndexLog log(path);
  log.indexLogf("开始索引（%s），目录：%s", "手动", "/a; /b");
  // The percent sign shows that writeLine takes its text as it stands, while indexLogf treats its
  // first argument as a printf format.
  log.writeLine("第二行 100%");
  std::string text = readAll(path);
  ASSERT_TRUE(text.starts_with(kBOM));
  std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.*)\n)");
  // Skips the three bytes of the mark, so the body starts with the first timestamp.
  std::string body = text.substr(3);
  std::vector<std::string> msgs;
  for (std::sregex_iterator it(body.begin(), body.end(), line), end; it != end; ++it) {
    msgs.push_back((*it)[1]);
  }
  EXPECT_EQ(msgs, (std::vector<std::string>{"开始索引（手动），目录：/a; /b", "第二行 100%"}));
  // Lines end in a bare line feed, without a carriage return.
  EXPECT_EQ(body.find('\r'), std::string::npos);

  // A missing file is created with the mark; an unwritable place is ignored.
  app::IndexLog fresh(dir.file("new.log"));
  fresh.writeLine("x");
  // After the mark comes the timestamp, and "20" is the start of its year.
  EXPECT_TRUE(readAll(dir.file("new.log")).starts_with(kBOM + "20"));
  app::IndexLog nowhere(dir.file("no/such/dir.log"));
  // Nothing is left to compare: the test passes if the failed open neither throws nor crashes.
  nowhere.writeLine("dropped");
}

TEST(Logs, LinesFromManyThreadsNeverInterleave) {
  TempDir dir;
  const std::string path = dir.file("lumbrake-index.log");
  constexpr int kThreads = 8, kLines = 150;
  {
    // The inner block matters: each jthread joins when the vector is destroyed, so all lines are
    // written before the file is read below.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        // Separate instances, and the store's callback form, share one lock.
        app::IndexLog log(path);
        // Each thread pads with its own letter and length, from 300 times 'a' to 979 times 'h'. A
        // line mixed from two threads then shows a foreign letter or a wrong length.
        std::string pad(300 + t * 97, static_cast<char>('a' + t));
        for (int i = 0; i < kLines; ++i) {
          if (i % 2) {
            log.indexLogf("t%d n%d %s", t, i, pad.c_str());
          } else {
            log.writeLine("t" + std::to_string(t) + " n" + std::to_string(i) + " " + pad);
          }
        }
      });
    }
  }
  std::string text = readAll(path);
  ASSERT_TRUE(text.starts_with(kBOM));
  // All threads start with no file there, so a race over who creates it could leave a second mark;
  // one is allowed.
  ASSERT_FALSE(text.substr(3).starts_with(kBOM));
  // One digit for the thread and the letters a to h fit the eight threads; raising kThreads means
  // widening this pattern as well.
  std::regex line(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) t(\d) n(\d+) ([a-h]+))");
  std::set<std::pair<int, int>> seen;
  size_t pos = 3, count = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    // Every line, the last one included, has to end with a newline.
    ASSERT_NE(nl, std::string::npos);
    std::string l = text.substr(pos, nl - pos);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, line)) << l.substr(0, 80);
    int t = std::stoi(m[2]);
    EXPECT_EQ(m[4].str(), std::string(300 + t * 97, static_cast<char>('a' + t)));
    seen.insert({t, std::stoi(m[3])});
    ++count;
    pos = nl + 1;
  }
  EXPECT_EQ(count, size_t{kThreads * kLines});
  // With 1200 lines in total and 1200 different pairs of thread and number, no line was lost and
  // none was written twice.
  EXPECT_EQ(seen.size(), size_t{kThreads * kLines});
}

TEST(Logs, CrashLogReceivesStandardError) {
  TempDir dir;
  const std::string path = dir.file("lumbrake-crash.log");
  // Runs in a child because the redirection changes standard error for the whole process and would
  // send the test runner's own output into the log. Status 2 tells a refused redirection apart
  // from a good run.
  int status = inChild([&] {
    if (!app::redirectCrashLog(path)) ::_exit(2);
    std::fputs("fatal error: first\n", stderr);
    std::fflush(stderr);
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(readAll(path), kBOM + "fatal error: first\n");
  // A later run appends behind what is there.
  status = inChild([&] {
    if (!app::redirectCrashLog(path)) ::_exit(2);
    std::fputs("second\n", stderr);
  });
  ASSERT_EQ(status, 0);
  // The mark is not repeated when the second run opens the file.
  EXPECT_EQ(readAll(path), kBOM + "fatal error: first\nsecond\n");
  // An unopenable log leaves standard error alone.
  EXPECT_EQ(inChild([&] { ::_exit(app::redirectCrashLog(dir.file("no/dir/x.log")) ? 1 : 0); }),
            0);
}

// ---- errors in the window ----

// A Chinese sentence first, the technical text in brackets after it.
TEST(ErrorTexts, SentenceFirstThenTheTechnicalText) {
  using common::ErrorCode;
  // The error code picks the sentence. With code None the fallback is used, or a general sentence
  // if the fallback is empty. A ShortTerms message is already a sentence for the user, so it
  // stands alone, without brackets.
  struct Case {
    const char* message;
    ErrorCode code;
    const char* fallback;
    std::string want;
  };
  for (const Case& c : {
           Case{"init: file is not a database", ErrorCode::DamagedIndex, "",
                "索引库已损坏，请用「设置 → 重置索引」重建（init: file is not a database）"},
           Case{"database or disk is full", ErrorCode::DiskFull, "", "磁盘空间已满，请清理出空间后再试（database or disk is full）"},
           Case{"rename /x.tmp: Permission denied", ErrorCode::NoAccess, "",
                "没有读写这里的权限，或磁盘是只读的（rename /x.tmp: Permission denied）"},
           Case{"no such column: x", ErrorCode::None, "索引时出错", "索引时出错（no such column: x）"},
           Case{"no such column: x", ErrorCode::None, "", "出现未知错误（no such column: x）"},
           Case{"高级搜索不能搜索少于三个字的词（王维），请改用普通搜索", ErrorCode::ShortTerms, "",
                "高级搜索不能搜索少于三个字的词（王维），请改用普通搜索"},
       }) {
    EXPECT_EQ(app::explainError({c.message, c.code}, c.fallback), c.want);
  }
  const common::Error bad{"error parsing regexp: missing ): a(b", ErrorCode::BadQuery};
  EXPECT_EQ(app::explainSearchError(bad, store::SearchMode::Regex),
            "正则表达式写法有误，请检查括号和转义（error parsing regexp: missing ): a(b）");
  // The same error reads differently by search mode, because only the mode tells whether a regular
  // expression or an advanced query was malformed.
  EXPECT_TRUE(app::explainSearchError(bad, store::SearchMode::Fts).starts_with("高级搜索语法有误"));
  // An over-long query says what the limit is, in every mode.
  for (auto mode : {store::SearchMode::Normal, store::SearchMode::Regex, store::SearchMode::Fts}) {
    EXPECT_EQ(app::explainSearchError({"query too long: 10001 characters, at most 10000", ErrorCode::TooLong}, mode),
              "搜索内容过长，最多 10000 个字，请缩短后再搜索（query too long: 10001 characters, at most 10000）");
  }
  // A code that has nothing to do with the query text gets the same wording as outside a search.
  EXPECT_EQ(app::explainSearchError({"disk I/O error", ErrorCode::DiskError}, store::SearchMode::Regex),
            app::explainError({"disk I/O error", ErrorCode::DiskError}));
}

// System calls name their cause.
TEST(ErrorTexts, SystemErrorsCarryTheirCause) {
  EXPECT_EQ(common::failErrno("rename", "/a", ENOSPC).error().code, common::ErrorCode::DiskFull);
  // The message is the operation, the path and the system's own text for the errno value.
  EXPECT_EQ(common::failErrno("open", "/a", EACCES).error().message, "open /a: Permission denied");
  EXPECT_EQ(common::failErrno("open", "/a", EROFS).error().code, common::ErrorCode::NoAccess);
  // A missing file has no code of its own, so explainError would fall back to the caller's
  // sentence for it.
  EXPECT_EQ(common::failErrno("open", "/a", ENOENT).error().code, common::ErrorCode::None);
}

}  // namespace
