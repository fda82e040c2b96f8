/*
 * Runs the built command-line program as a separate process and checks what a user would see: exit
 * status, standard output and standard error. Status 0 means done, 1 a run that failed, 2 a
 * command line that was refused. Most tests write a small docs folder into a TempDir, build an
 * index of it with the index command, and then run further commands on that same index, so the
 * first run has to succeed. Some go round the program to set up a state or to check one: they edit
 * the database through SQLite, overwrite its bytes, hold its lock, or fork a watching process and
 * signal it.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/file_lock.h"
#include "store_seed.h"
#include "test_util.h"

using testutil::fixture;
using testutil::TempDir;

namespace {

// The settings in env stand before the program's name, so they hold for this one command. Both
// strings go into the command line as they are: callers must put single quotes round paths and
// round values that are empty or contain blanks.
testutil::CommandResult runCli(const std::string& args, const std::string& env = "") {
  return testutil::runCommand(env + " " + FSEARCH_CLI + " " + args);
}

TEST(Cli, ExtractPrintsTextOrError) {
  auto ok = runCli("extract '" + fixture("text/gbk.txt") + "'");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "合同编号 A-1024：价格 300 元\n第二行 Hello\n");

  auto missing = runCli("extract /nonexistent/x.txt");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "fsearch-cli: open /nonexistent/x.txt: No such file or directory\n");
}

TEST(Cli, ExtractNamesWhatAnArchiveLeftUnread) {
  // An archive member that cannot be read is a note on standard error, not a failure: the status
  // stays 0 and the readable member's text is still printed.
  auto r = runCli("extract '" + fixture("archive/locked.zip") + "'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "open.txt\narchive-whiskey in the clear\n");
  EXPECT_EQ(r.err, "note: archive: secret.txt is encrypted, skipped\n");
}

TEST(Cli, ExtractLayoutPrintsThePdfLayoutText) {
  auto ok = runCli("extract --layout '" + fixture("pdf/three-pages.pdf") + "'");
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out,
            "First page: walnut lantern.\n\nSecond page: copper kettle.\n\nThird page: silver compass.\n\n");

  // A PDF without text fails with status 1 and a message, so it can be told from a document that
  // was read.
  auto image = runCli("extract --layout '" + fixture("pdf/image-only.pdf") + "'");
  EXPECT_EQ(image.status, 1);
  EXPECT_EQ(image.err, "fsearch-cli: no spaced text\n");
}

TEST(Cli, UsageErrorsAndHelp) {
  // No command, a missing operand, an unknown option and an unknown command all count as usage
  // errors.
  EXPECT_EQ(runCli("").status, 2);
  EXPECT_EQ(runCli("extract").status, 2);
  EXPECT_EQ(runCli("extract --bogus x").status, 2);
  EXPECT_EQ(runCli("frobnicate").status, 2);
  auto help = runCli("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("extract"), std::string::npos);
}

TEST(Cli, CountUsesDataFolderOrDb) {
  TempDir data;
  const std::string env = "TARNWICK_DATA_DIR='" + data.path() + "'";
  data.write("docs/a.txt", "alpha");
  // No --db here: index and count find the same database through the data folder in env alone.
  ASSERT_EQ(runCli("index '" + data.file("docs") + "'", env).status, 0);
  auto r = runCli("count", env);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\n");

  // Reading commands never create an index where there is none.
  for (const char* cmd : {"count --db ", "search --db "}) {
    // The folder of this path exists, so a command could create the file; that is what makes the
    // check for its absence below mean something.
    const std::string db = data.file("mistyped.db");
    // The inner parentheses make a std::string first; without them two character pointers would be
    // added, which does not compile.
    auto bad = runCli(cmd + ("'" + db + "'") + (cmd[0] == 's' ? " alpha" : ""));
    EXPECT_EQ(bad.status, 1) << cmd;
    EXPECT_EQ(bad.err, "fsearch-cli: no index at " + db +
                           "; build one with: fsearch-cli index ROOT...\n")
        << cmd;
    EXPECT_FALSE(std::filesystem::exists(db)) << cmd;
  }
}

TEST(Cli, DamagedIndexIsReportedWithItsPath) {
  TempDir dir;
  // Eighty files of 4006 bytes each make a database of many pages, so that cutting it to a third
  // leaves a proper beginning with much of the rest gone.
  for (int i = 0; i < 80; ++i) {
    dir.write("docs/f" + std::to_string(i) + ".txt", "alpha " + std::string(4000, 'x'));
  }
  const std::string cut = dir.file("cut.db");
  ASSERT_EQ(runCli("index --db '" + cut + "' '" + dir.file("docs") + "'").status, 0);
  std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 3);
  const std::string text = dir.write("text.db", "a shopping list, not an index\n");
  for (const std::string& db : {cut, text}) {
    // Read once before the three commands, so a change made by any of them shows up in the
    // comparison after it.
    const std::string bytes = testutil::readFile(db);
    for (const std::string cmd : {"count", "search", "index"}) {
      // search gets a word and index a folder, so that the run fails on the database and not on
      // its arguments.
      const std::string tail = cmd == "search" ? " alpha" : cmd == "index" ? " '" + dir.file("docs") + "'" : "";
      auto r = runCli(cmd + " --db '" + db + "'" + tail);
      EXPECT_EQ(r.status, 1) << cmd << " " << db;
      // rfind with position 0 can match at the very start only, so this tests for a prefix. The
      // reason in the parentheses is left open because it differs with the damage.
      EXPECT_EQ(r.err.rfind("fsearch-cli: the index at " + db + " is damaged (", 0), 0u) << r.err;
      EXPECT_NE(r.err.find("); move it aside and build a new one"), std::string::npos) << r.err;
      EXPECT_EQ(testutil::readFile(db), bytes) << cmd << ": the damaged file is left as it was";
    }
  }
}

// count --check runs SQLite's and the full-text tables' own checks (only
// the program can: the tables need its tokenizers), then counts.
TEST(Cli, CountCheckFindsDamageInTheFullTextTables) {
  TempDir dir;
  for (int i = 0; i < 30; ++i) dir.write("docs/f" + std::to_string(i) + ".txt", "alpha 軟件 " + std::to_string(i));
  const std::string db = dir.file("i.db");
  ASSERT_EQ(runCli("index --db '" + db + "' '" + dir.file("docs") + "'").status, 0);
  // The untouched index has to pass first; only then can the failure below be put down to the
  // deleted row.
  auto ok = runCli("count --check --db '" + db + "'");
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "30\n");
  // A row of the full-text table's own data removed behind its back.
  ASSERT_TRUE(testutil::queryInt(db, "DELETE FROM fts_data WHERE id = (SELECT max(id) FROM fts_data)", {}));
  // The row went through an ordinary SQL statement, so the database file itself is still well
  // formed. What is lost shows in the full-text index's own data.
  auto bad = runCli("count --check --db '" + db + "'");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err.rfind("fsearch-cli: the index at " + db + " is damaged", 0), 0u) << bad.err;
}

// Damage in pages that only writes reach ends the run with the damage
// message, not with every file counted as failed and exit 0.
TEST(Cli, IndexRunThatMeetsDamageEndsWithIt) {
  TempDir dir;
  for (int i = 0; i < 80; ++i) dir.write("docs/f" + std::to_string(i) + ".txt", "alpha " + std::to_string(i));
  const std::string db = dir.file("i.db");
  ASSERT_EQ(runCli("index --db '" + db + "' '" + dir.file("docs") + "'").status, 0);
  // SQLite counts pages from 1, and page 1 holds the file header and the schema. A root above 1
  // means the overwriting below leaves both intact, so the database still opens.
  auto root = testutil::queryInt(db, "SELECT rootpage FROM sqlite_master WHERE name = 'vecs'", {});
  ASSERT_TRUE(root && *root > 1);
  std::string bytes = testutil::readFile(db);
  // Page p starts at (p - 1) * 4096 with pages of 4096 bytes: root page 5 would start at byte
  // 16384. The check after it keeps the fill inside the file.
  const size_t at = static_cast<size_t>(*root - 1) * 4096;
  ASSERT_LE(at + 4096, bytes.size());
  // The fill covers the page's first byte too, where SQLite keeps the kind of page; 0xA5 is none
  // of the valid kinds, so using the table reports corruption.
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + 4096), '\xA5');
  dir.write("i.db", bytes);
  // The second run needs changed files, or it might have nothing to write and never meet the bad
  // page. The sizes change as well: "beta 7" has 6 bytes where "alpha 7" had 7.
  for (int i = 0; i < 80; ++i) dir.write("docs/f" + std::to_string(i) + ".txt", "beta " + std::to_string(i));

  auto r = runCli("index --db '" + db + "' '" + dir.file("docs") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "") << "no summary of a run the damage ended";
  EXPECT_EQ(r.err.rfind("fsearch-cli: the index at " + db + " is damaged (", 0), 0u) << r.err;
}

TEST(Cli, LimitCapsEveryRowAndNameSearchesAreNotToppedUp) {
  TempDir dir;
  // One file names the word; the others are related by their text only.
  dir.write("docs/刹车片报价.txt", "刹车片 报价单 客户 王先生");
  dir.write("docs/b.txt", "制动片 刹车 报价 客户 配件 维修");
  dir.write("docs/c.txt", "刹车 制动 配件 报价 保养 维修 客户");
  dir.write("docs/d.txt", "轮胎 刹车 保养 维修 配件 报价");
  const std::string db = "--db '" + dir.file("i.db") + "' ";
  ASSERT_EQ(runCli("index " + db + "'" + dir.file("docs") + "'").status, 0);
  // The tsv output has one line for each hit and no heading, so newlines count the hits.
  auto lines = [](const std::string& out) {
    return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
  };
  auto all = runCli("search " + db + "--format tsv 刹车片");
  ASSERT_EQ(all.status, 0) << all.err;
  // With at least two hits when no limit is given, limits 1 and 2 must both be met exactly, and
  // the second one can only be filled by a topped-up row.
  ASSERT_GT(lines(all.out), 1) << "the top-up should add related files: " << all.out;
  for (int limit : {1, 2}) {
    auto r = runCli("search " + db + "--format tsv --limit " + std::to_string(limit) + " 刹车片");
    EXPECT_EQ(lines(r.out), limit) << r.out;
  }
  // With the scope set to names, the single row is the file whose name holds the word; the three
  // related by text stay out.
  auto name = runCli("search " + db + "--format tsv --scope name 刹车片");
  EXPECT_EQ(name.out.rfind(dir.file("docs/刹车片报价.txt") + "\t", 0), 0u) << name.out;
  EXPECT_EQ(lines(name.out), 1) << name.out;
}

// --limit takes digits and nothing else; anything a number parser would
// bend into some count is a usage error.
TEST(Cli, LimitIsAPositiveWholeNumber) {
  TempDir dir;
  for (int i = 0; i < 3; ++i) dir.write("docs/f" + std::to_string(i) + ".txt", "alpha");
  const std::string db = "--db '" + dir.file("i.db") + "' ";
  ASSERT_EQ(runCli("index " + db + "'" + dir.file("docs") + "'").status, 0);
  // Three files match, so 100000 is accepted yet gives 3 rows. 100001 is one past the range, and
  // the twenty nines do not fit in 64 bits.
  struct {
    const char* limit;
    int rows;  // -1: refused
  } cases[] = {
      {"1", 1}, {"2", 2}, {"100000", 3}, {"0", -1}, {"-1", -1}, {"1e3", -1}, {"10abc", -1},
      {"5.9", -1}, {"0x10", -1}, {"+5", -1}, {" 5", -1}, {"", -1}, {"100001", -1},
      {"99999999999999999999", -1},
  };
  for (const auto& c : cases) {
    // The quotes let the empty value and the one with a leading blank reach the program unchanged.
    auto r = runCli("search " + db + "--format tsv --limit '" + c.limit + "' alpha");
    if (c.rows < 0) {
      EXPECT_EQ(r.status, 2) << c.limit;
      EXPECT_EQ(r.out, "") << c.limit;
      EXPECT_EQ(r.err.rfind("fsearch-cli: --limit must be a whole number from 1 to 100000\n", 0), 0u)
          << c.limit << ": " << r.err;
    } else {
      EXPECT_EQ(r.status, 0) << c.limit << ": " << r.err;
      EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), c.rows) << c.limit;
    }
  }
  EXPECT_NE(runCli("--help").out.find("(default 500)"), std::string::npos);
}

// Dates are local days (TZ pins them here) and sizes take suffixes; a
// value that is neither is a usage error, not an empty result.
TEST(Cli, SearchByModificationDateAndSize) {
  TempDir dir;
  dir.write("docs/old.txt", "gamma " + std::string(2000, 'x'));
  dir.write("docs/new.txt", "gamma");
  auto setTime = [&](const std::string& rel, const char* when) {
    ASSERT_EQ(testutil::runCommand("TZ=UTC touch -d '" + std::string(when) + "' '" +
                                   dir.file(rel) + "'").status, 0);
  };
  // The two files lie one second apart, on either side of midnight UTC. The times must be set
  // before the index is built, and nothing writes to the files afterwards.
  setTime("docs/old.txt", "2023-06-30 23:59:59");
  setTime("docs/new.txt", "2023-07-01 00:00:00");
  const std::string db = "--db '" + dir.file("i.db") + "' ";
  ASSERT_EQ(runCli("index " + db + "'" + dir.file("docs") + "'").status, 0);
  // Searches in the same time zone that touch used, and sorts the names so that the comparison
  // does not depend on ranking.
  auto names = [&](const std::string& opts) {
    auto r = runCli("search " + db + "--scope content --format tsv " + opts + " gamma", "TZ=UTC");
    EXPECT_EQ(r.status, 0) << opts << ": " << r.err;
    std::vector<std::string> out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string path, name;  // the first two columns
      std::getline(fields, path, '\t');
      std::getline(fields, name, '\t');
      out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  using V = std::vector<std::string>;
  // A day given as "after" includes its first second, where new.txt lies; given as "before" it
  // ends ahead of that second, so old.txt at 23:59:59 is the last to fit.
  EXPECT_EQ(names("--modified-after 2023-07-01"), V{"new.txt"});
  EXPECT_EQ(names("--modified-before 2023-07-01"), V{"old.txt"});
  EXPECT_EQ(names("--modified-after 2023-06-30 --modified-before 2023-07-02"), (V{"new.txt", "old.txt"}));
  // old.txt has 6 + 2000 = 2006 bytes, above the 1024 of 1K, and new.txt has 5.
  EXPECT_EQ(names("--min-size 1K"), V{"old.txt"});
  EXPECT_EQ(names("--max-size 1K"), V{"new.txt"});
  EXPECT_EQ(names("--max-size 5"), V{"new.txt"});  // "gamma" is 5 bytes: the end is included
  EXPECT_EQ(names("--max-size 4"), V{});
  // A day that does not exist, a date in another order, an unknown suffix and a negative size.
  for (const char* bad : {"--modified-after 2023-02-30", "--modified-before 7/1/2023",
                          "--min-size 1T", "--max-size -1"}) {
    auto r = runCli("search " + db + bad + " gamma");
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find(" must be "), std::string::npos) << bad << ": " << r.err;
  }
  const std::string help = runCli("--help").out;
  for (const char* opt : {"--modified-after", "--modified-before", "--min-size", "--max-size"}) {
    EXPECT_NE(help.find(opt), std::string::npos) << opt;
  }
}

TEST(Cli, IndexExcludePatterns) {
  TempDir dir;
  dir.write("docs/keep.txt", "delta");
  dir.write("docs/~lock.txt", "delta");
  dir.write("docs/build/out.txt", "delta");
  const std::string db = "--db '" + dir.file("i.db") + "' ";
  ASSERT_EQ(runCli("index " + db + "'" + dir.file("docs") + "'").status, 0);
  // The first run indexed all three files, so a count of 1 after this one shows that newly
  // excluded files lose the rows they already had.
  auto r = runCli("index " + db + "--exclude-pattern '~*' --exclude-pattern '*/build/*' '" +
                  dir.file("docs") + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(runCli("count " + db).out, "1\n");
  EXPECT_EQ(runCli("index " + db + "--exclude-pattern '' '" + dir.file("docs") + "'").status, 2);
  EXPECT_NE(runCli("--help").out.find("--exclude-pattern"), std::string::npos);
}

// An empty file or another program's database is no index to any command,
// and is left as it was.
TEST(Cli, FileThatIsNoIndexIsSaidToBeNone) {
  TempDir dir;
  dir.write("docs/a.txt", "alpha");
  const std::string empty = dir.write("empty.db", "");
  const std::string other = dir.write("other.db", "");
  // SQLite takes a file of zero bytes for an empty database, so this statement turns other.db into
  // a valid database that merely has different tables.
  ASSERT_TRUE(testutil::queryInt(other, "CREATE TABLE notes(x)", {}));
  for (const std::string& db : {empty, other}) {
    const std::string bytes = testutil::readFile(db);
    for (const std::string cmd : {"count", "search", "index"}) {
      const std::string tail = cmd == "search" ? " alpha" : cmd == "index" ? " '" + dir.file("docs") + "'" : "";
      auto r = runCli(cmd + " --db '" + db + "'" + tail);
      EXPECT_EQ(r.status, 1) << cmd << " " << db;
      // index refuses as well: it must not add its tables to a database that belongs to something
      // else.
      EXPECT_EQ(r.err, "fsearch-cli: init: " + db + " is not an index: it has no table of files\n") << cmd;
      EXPECT_EQ(testutil::readFile(db), bytes) << cmd << " " << db;
    }
  }
}

// Past the longest query a search takes, the command says so in a sentence.
TEST(Cli, OverlongQueryIsRefused) {
  TempDir dir;
  dir.write("docs/a.txt", "alpha");
  const std::string db = "--db '" + dir.file("i.db") + "' ";
  ASSERT_EQ(runCli("index " + db + "'" + dir.file("docs") + "'").status, 0);
  // One character over the limit. The refusal has status 1, as a failed search, not the 2 of a
  // usage error.
  auto r = runCli("search " + db + "--mode exact " + std::string(10001, 'a'));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "fsearch-cli: query too long: 10001 characters, at most 10000\n");
}

TEST(Cli, SheetsPrintsGridsAsTextOrJson) {
  const std::string book = "'" + fixture("office/book.xlsx") + "'";
  auto text = runCli("sheets " + book);
  EXPECT_EQ(text.status, 0) << text.err;
  // Each sheet starts with a "# name" line and cells are parted by tabs. Empty rows and cells are
  // kept, as a blank line or two tabs in a row, so the others stay in their places. Numbers appear
  // as formatted, such as 12.5%.
  EXPECT_EQ(text.out,
            "# 销售\n产品\t日期\t数量\t单价\t金额\t折扣\n苹果\t2024-01-15\t3\t1,234.50\t3,703.50\t12.5%\n"
            "\n苹果\t13:45\t0.25\t\tTRUE\t#DIV/0!\n# 备注\n\t第二张表 R&D\n");

  auto json = runCli("sheets --format json " + book);
  EXPECT_EQ(json.status, 0) << json.err;
  // The same grid: the empty row becomes [] and an empty cell "".
  EXPECT_EQ(json.out,
            "[{\"name\":\"销售\",\"rows\":[[\"产品\",\"日期\",\"数量\",\"单价\",\"金额\",\"折扣\"],"
            "[\"苹果\",\"2024-01-15\",\"3\",\"1,234.50\",\"3,703.50\",\"12.5%\"],[],"
            "[\"苹果\",\"13:45\",\"0.25\",\"\",\"TRUE\",\"#DIV/0!\"]]},"
            "{\"name\":\"备注\",\"rows\":[[\"\",\"第二张表 R&D\"]]}]\n");

  auto notSheet = runCli("sheets '" + fixture("office/zh.docx") + "'");
  EXPECT_EQ(notSheet.status, 1);
  EXPECT_EQ(notSheet.err, "fsearch-cli: not a spreadsheet: .docx\n");
  EXPECT_EQ(runCli("sheets").status, 2);
  EXPECT_EQ(runCli("sheets --format csv " + book).status, 2);
}

TEST(Cli, ExtractReadsOfficeDocuments) {
  auto r = runCli("extract '" + fixture("office/slides.pptx") + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "演讲者备注：强调增长\n季度报告\n收入增长 20%\n成本 & 费用\n下一步计划\n");
}

TEST(Cli, IndexedOfficeDocumentsAreFoundByTheirWords) {
  TempDir dir;
  // One fixture is copied under several extensions, so that .wps, .et and .dps files holding the
  // newer formats' content must be read like the originals.
  const std::pair<const char*, const char*> copies[] = {
      {"zh.docx", "a.docx"}, {"zh.docx", "a.wps"},      {"book.xlsx", "b.xlsx"}, {"book.xlsx", "b.et"},
      {"book.xlsx", "b.xlsm"}, {"slides.pptx", "c.pptx"}, {"slides.pptx", "c.dps"}, {"book.epub", "d.epub"}};
  // copy_file does not create the target's folder.
  std::filesystem::create_directories(dir.file("docs"));
  for (const auto& [from, to] : copies) std::filesystem::copy_file(fixture("office/") + from, dir.file("docs/") + to);
  const std::string db = "--db '" + dir.file("i.db") + "' ";
  auto index = runCli("index " + db + "'" + dir.file("docs") + "'");
  ASSERT_EQ(index.status, 0) << index.err;

  const std::pair<const char*, std::vector<std::string>> queries[] = {
      {"制表符之后", {"a.docx", "a.wps"}},
      {"第二张表", {"b.xlsx", "b.et", "b.xlsm"}},
      {"演讲者备注", {"c.pptx", "c.dps"}},
      {"老和尚", {"d.epub"}},
  };
  for (const auto& [word, names] : queries) {
    auto r = runCli("search " + db + "--mode exact --format tsv " + word);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& name : names) {
      // The tabs on both sides make this match the name column as a whole; in the path column a
      // slash stands before the name.
      EXPECT_NE(r.out.find("\t" + name + "\t"), std::string::npos) << word << " in " << name << ":\n" << r.out;
    }
  }
}

TEST(Cli, IndexKeepsRowsOfRootsItCannotRead) {
  TempDir dir;
  dir.write("docs/a.txt", "alpha");
  const std::string db = "--db '" + dir.file("i.db") + "' ";
  ASSERT_EQ(runCli("index " + db + "'" + dir.file("docs") + "'").status, 0);

  // A file as a root is a usage error; nothing is opened or changed.
  auto file = runCli("index " + db + "'" + dir.file("docs/a.txt") + "'");
  EXPECT_EQ(file.status, 2);
  EXPECT_NE(file.err.find("ROOT must be a folder: "), std::string::npos) << file.err;

  // The folder gone (a disk unplugged): said, exit 1, its row kept.
  std::filesystem::rename(dir.file("docs"), dir.file("away"));
  auto gone = runCli("index " + db + "'" + dir.file("docs") + "'");
  EXPECT_EQ(gone.status, 1);
  // The run fails but still prints its summary, which must show that no row was dropped.
  EXPECT_NE(gone.out.find("removed 0"), std::string::npos) << gone.out;
  EXPECT_NE(gone.err.find("cannot read " + dir.file("docs") + "; its index entries are kept"),
            std::string::npos)
      << gone.err;
  EXPECT_EQ(runCli("count " + db).out, "1\n");
}

TEST(Cli, MaxFileMbOutsideOneMiBToOneTiBIsAUsageError) {
  TempDir dir;
  dir.write("docs/a.txt", "alpha");
  const std::string run = "index --db '" + dir.file("i.db") + "' '" + dir.file("docs") + "' --max-file-mb ";
  struct Case {
    std::string value;
    int status;
  } cases[] = {
      {"0", 2}, {"-1", 2}, {"8796093022208", 2}, {"abc", 2}, {"12abc", 2}, {"1048577", 2},
      {"1", 0}, {"1048576", 0},
  };
  // 1048576 MiB is 1 TiB, the largest value accepted. 8796093022208 is 2^43, and times 2^20 bytes
  // it comes to 2^63, just too large for a signed 64-bit number, so it must be refused before it
  // is multiplied.
  for (const auto& c : cases) {
    auto r = runCli(run + "'" + c.value + "'");
    EXPECT_EQ(r.status, c.status) << c.value << ": " << r.err;
    const bool said = r.err.find("--max-file-mb must be a whole number of MiB from 1 to 1048576") !=
                      std::string::npos;
    // The message must appear for the refused values and be absent for the accepted ones.
    EXPECT_EQ(said, c.status == 2) << c.value << ": " << r.err;
    // A refused value opens nothing (they come first, so no index exists
    // yet); an accepted one, however large, keeps the file.
    EXPECT_EQ(runCli("count --db '" + dir.file("i.db") + "'").out, c.status == 2 ? "" : "1\n")
        << c.value;
  }
}

TEST(Cli, SecondIndexRunIsRefused) {
  TempDir dir;
  dir.write("docs/a.txt", "alpha");
  // The test takes the lock file beside the database itself and keeps it until the end of the
  // test, standing in for a first run.
  auto held = platform::FileLock::TryAcquire(dir.file("i.db") + ".lock");
  // Two things are checked: that the attempt met no error, and that it got the lock.
  ASSERT_TRUE(held && *held);
  auto r = runCli("index --db '" + dir.file("i.db") + "' '" + dir.file("docs") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "") << "a refused run reports nothing done";
  EXPECT_NE(r.err.find("another index run is using " + dir.file("i.db") +
                       "; try again when it has finished, or pass --wait"),
            std::string::npos)
      << r.err;
}

// Polls until ok holds; false after a generous timeout.
bool eventually(const std::function<bool()>& ok) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last try, in case the condition came true during the final sleep.
  return ok();
}

TEST(Cli, IndexWatchAppliesChangesAndEndsCleanlyOnSigterm) {
  TempDir dir;
  dir.write("docs/a.txt", "alpha");
  const std::string db = dir.file("i.db");
  const std::string root = dir.file("docs");
  // The program has to keep running while the test changes files, and its process id is needed for
  // the signal, so it is started here and not through runCli.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child sends its output to files the parent can poll, then becomes the program. If that
  // fails, _exit ends it at once, without going on into the rest of the test.
  if (pid == 0) {
    (void)!std::freopen(dir.file("out").c_str(), "w", stdout);
    (void)!std::freopen(dir.file("err").c_str(), "w", stderr);
    ::execl(FSEARCH_CLI, "fsearch-cli", "index", "--watch", "--db", db.c_str(), root.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // A failed query gives -1, which equals neither 0 nor 1, so a database that cannot be read for a
  // moment just means another poll.
  auto rows = [&](const std::string& where, const std::string& arg) {
    return testutil::queryInt(db, "SELECT COUNT(*) FROM files WHERE " + where, {arg}).value_or(-1);
  };
  // Waiting for this message ensures that the files below are picked up as changes, not by the
  // first scan.
  ASSERT_TRUE(eventually([&] {
    return testutil::readFile(dir.file("err")).find("watching for changes") != std::string::npos;
  })) << testutil::readFile(dir.file("err"));
  dir.write("docs/new.txt", "freshly saved words");
  EXPECT_TRUE(eventually([&] { return rows("path=?", dir.file("docs/new.txt")) == 1; }));
  std::filesystem::rename(dir.file("docs/new.txt"), dir.file("docs/moved.txt"));
  // Both must hold in one poll: the new path has its row and the old one is gone.
  EXPECT_TRUE(eventually([&] {
    return rows("path=?", dir.file("docs/moved.txt")) == 1 &&
           rows("path=?", dir.file("docs/new.txt")) == 0;
  }));
  // The folder sub did not exist when watching began, so files in new folders must be noticed too.
  dir.write("docs/sub/deep.md", "made after the start");
  EXPECT_TRUE(eventually([&] { return rows("path=?", dir.file("docs/sub/deep.md")) == 1; }));

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // WIFEXITED is false for a process killed by a signal, so this passes only if the program
  // handled SIGTERM and returned 0 itself.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(testutil::readFile(dir.file("err")).find("fsearch-cli: stopped"), std::string::npos);
  EXPECT_NE(testutil::readFile(dir.file("out")).find("updated: added 1"), std::string::npos)
      << testutil::readFile(dir.file("out"));

  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
  // This connection is the test's own, and the full-text tables cannot be used on it until their
  // tokenizers are registered.
  ASSERT_TRUE(store::registerBigramTokenizer(h) && store::registerFoldTokenizer(h));
  std::string integrity;
  // The callback joins all the rows of the answer. A sound database gives the single row "ok", so
  // anything else makes the comparison fail and shows the problems found.
  sqlite3_exec(
      h, "PRAGMA integrity_check",
      [](void* out, int, char** v, char**) {
        *static_cast<std::string*>(out) += v[0] ? v[0] : "";
        return 0;
      },
      &integrity, nullptr);
  EXPECT_EQ(integrity, "ok");
  // Inserting into the column named after the table is how FTS5 takes commands; this one returns
  // an error if the index is inconsistent.
  EXPECT_EQ(sqlite3_exec(h, "INSERT INTO fts(fts) VALUES('integrity-check')", nullptr, nullptr,
                         nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(h);
  sqlite3_close(h);
  // a.txt, moved.txt and sub/deep.md remain; the rename left no extra row.
  EXPECT_EQ(rows("path LIKE ?", "%"), 3);
}

}  // namespace
