#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "store/bigram.h"
#include "store/indexing/backfill.h"
#include "store/indexing/index_run.h"
#include "store/sqlite.h"
#include "store/indexing/exclusions.h"
#include "store/store.h"
#include "store/writer.h"
#include "store_seed.h"
#include "test_util.h"

using testutil::TempDir;

namespace {

std::unique_ptr<store::Store> openIn(const TempDir& dir) {
  auto st = store::Store::Open(dir.file("index.db"));
  EXPECT_TRUE(st) << (st ? "" : st.error().message);
  return st ? std::move(*st) : nullptr;
}

std::vector<std::string> schemaOf(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::vector<std::string> out;
  auto st = store::sql::Stmt::prepare(
      db, "SELECT name || ':' || sql FROM sqlite_master WHERE name IN ('files','fts','vecs') "
          "ORDER BY name");
  while (st && st->step().value_or(false)) out.emplace_back(st->text(0));
  st = store::sql::Stmt::prepare(db, "PRAGMA journal_mode");
  if (st && st->step().value_or(false)) out.emplace_back(st->text(0));
  st = {};
  sqlite3_close(db);
  return out;
}

int64_t ftsMatches(const TempDir& dir, const std::string& q) {
  return testutil::queryInt(dir.file("index.db"), "SELECT COUNT(*) FROM fts WHERE fts MATCH ?", {q})
      .value_or(-1);
}

TEST(Store, OpenCreatesSchemaOnceAndReopensUnchanged) {
  TempDir dir;
  { auto s = openIn(dir); ASSERT_TRUE(s); }
  auto first = schemaOf(dir.file("index.db"));
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[0],
            "files:CREATE TABLE files(\nid INTEGER PRIMARY KEY,\npath TEXT UNIQUE NOT NULL,\n"
            "name TEXT NOT NULL,\next TEXT NOT NULL,\nmtime INTEGER NOT NULL,\n"
            "size INTEGER NOT NULL,\ncontent TEXT NOT NULL DEFAULT ''\n)");
  EXPECT_EQ(first[1],
            "fts:CREATE VIRTUAL TABLE fts USING fts5(\nname, content, content=files, "
            "content_rowid=id, tokenize='fold trigram'\n)");
  EXPECT_EQ(first[2], "vecs:CREATE TABLE vecs(\nfile_id INTEGER PRIMARY KEY,\nvec BLOB NOT NULL\n)");
  EXPECT_EQ(first[3], "wal");
  { auto s = openIn(dir); ASSERT_TRUE(s); EXPECT_EQ(*s->Count(), 0); }
  EXPECT_EQ(schemaOf(dir.file("index.db")), first);
}

TEST(Store, OpenInMissingFolderSaysWhyItCannotWrite) {
  auto st = store::Store::Open("/nonexistent-folder/sub/index.db");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message,
            "init: cannot write the index at /nonexistent-folder/sub/index.db: No such file or directory");
}

TEST(Store, OpenOnGarbageFileFailsWithInit) {
  TempDir dir;
  dir.write("index.db", std::string(4096, 'x'));
  auto st = store::Store::Open(dir.file("index.db"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "init: file is not a database");
}

void execOn(const std::string& db, const char* sql) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
  sqlite3_close(raw);
}

// An index of a few hundred pages, closed cleanly (its journal folded in).
std::string buildIndex(const TempDir& dir, int files = 150) {
  auto s = openIn(dir);
  for (int i = 0; i < files; ++i) {
    dir.write("docs/f" + std::to_string(i) + ".txt",
              "alpha beta " + std::string(3000, static_cast<char>('a' + i % 26)));
  }
  store::IndexOptions opts;
  opts.Roots = {dir.file("docs")};
  auto out = s->IndexRoots(opts);
  EXPECT_FALSE(out.error) << out.error->message;
  return dir.file("index.db");
}

TEST(Store, DamagedFilesAreToldApartFromOtherFailures) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> make;
  };
  const Case cases[] = {
      {"text", [](const TempDir& d) { d.write("index.db", "just some notes, not an index\n"); }},
      {"cut short",
       [](const TempDir& d) {
         const std::string db = buildIndex(d);
         std::filesystem::resize_file(db, std::filesystem::file_size(db) / 2);
       }},
      // The full-text tables are read only by queries; damage there must
      // show at opening, not as a failure of every search and write.
      {"full-text data gone", [](const TempDir& d) { execOn(buildIndex(d), "DROP TABLE fts_data"); }},
      {"full-text config emptied",
       [](const TempDir& d) { execOn(buildIndex(d), "DELETE FROM bigrams_config"); }},
  };
  for (const auto& c : cases) {
    for (auto mode : {store::OpenMode::ReadWrite, store::OpenMode::ReadOnly}) {
      TempDir dir;
      c.make(dir);
      auto st = store::Store::Open(dir.file("index.db"), mode);
      ASSERT_FALSE(st) << c.name;
      EXPECT_TRUE(store::IsDamaged(st.error())) << c.name << ": " << st.error().message;
      EXPECT_EQ(st.error().message.rfind("init: ", 0), 0u) << st.error().message;
    }
  }
  // A folder that cannot hold the file is not damage.
  auto missing = store::Store::Open("/nonexistent-folder/sub/index.db");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(store::IsDamaged(missing.error()));
}

// A run that starts while another is writing must get as far as the
// run's own lock and its message, so opening takes no write lock.
TEST(Store, OpeningAnIndexBeingWrittenNeedsNoWriteLock) {
  TempDir dir;
  const std::string db = buildIndex(dir, 3);
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE; DELETE FROM vecs;", nullptr, nullptr, nullptr), SQLITE_OK);
  // A write lock would be waited for until the busy timeout, then fail.
  auto st = store::Store::Open(db);
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_EQ(*(*st)->Count(), 3);
  sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
}

// An empty file or another program's database is not made into an index.
TEST(Store, OpenOfAFileThatIsNoIndexSaysSo) {
  TempDir dir;
  const std::string empty = dir.write("empty.db", "");
  const std::string other = dir.file("other.db");
  execOn(other, "CREATE TABLE notes(x)");
  for (const std::string& db : {empty, other}) {
    const std::string bytes = testutil::readFile(db);
    for (auto mode : {store::OpenMode::ReadOnly, store::OpenMode::ReadWrite}) {
      auto o = store::Store::Open(db, mode);
      ASSERT_FALSE(o) << db;
      EXPECT_EQ(o.error().message, "init: " + db + " is not an index: it has no table of files");
      EXPECT_FALSE(store::IsDamaged(o.error()));
      EXPECT_EQ(testutil::readFile(db), bytes);
    }
  }
}

// Failures carry a code the window can name, not only SQLite's English.
TEST(Store, ErrorsCarryWhatCausedThem) {
  TempDir dir;
  auto s = openIn(dir);
  testutil::seed(*s, {{"/a/x.txt", "alpha beta"}});
  struct Case {
    store::SearchMode mode;
    const char* query;
    common::ErrorCode code;
  };
  for (const Case& c : {Case{store::SearchMode::Regex, "a(b", common::ErrorCode::BadQuery},
                        Case{store::SearchMode::Fts, "\"alpha", common::ErrorCode::BadQuery},
                        Case{store::SearchMode::Fts, "alpha AND", common::ErrorCode::BadQuery}}) {
    store::SearchOpts o;
    o.Mode = c.mode;
    auto r = s->Search(c.query, o);
    ASSERT_FALSE(r) << c.query;
    EXPECT_EQ(r.error().code, c.code) << c.query << ": " << r.error().message;
  }

  // A database that cannot grow says the disk is full; one opened for
  // reading says it may not be written.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir.file("small.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); PRAGMA max_page_count=3;", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_NE(sqlite3_exec(db, "INSERT INTO t VALUES(zeroblob(100000))", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(store::sql::lastError(db).code, common::ErrorCode::DiskFull);
  sqlite3_close(db);
  ASSERT_EQ(sqlite3_open_v2(dir.file("small.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  EXPECT_NE(sqlite3_exec(db, "INSERT INTO t VALUES(1)", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(store::sql::lastError(db).code, common::ErrorCode::NoAccess);
  sqlite3_close(db);
}

TEST(Store, DamagedIndexIsMovedAsideWithItsJournal) {
  TempDir dir;
  const std::string db = dir.write("index.db", "not an index");
  dir.write("index.db-wal", "wal bytes");
  dir.write("index.db-shm", "shm bytes");
  const int64_t when = 1765900000;
  auto aside = store::MoveDamagedAside(db, when);
  ASSERT_TRUE(aside) << aside.error().message;
  EXPECT_EQ(aside->rfind(db + ".damaged-", 0), 0u) << *aside;
  EXPECT_FALSE(std::filesystem::exists(db));
  EXPECT_FALSE(std::filesystem::exists(db + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(db + "-shm"));
  EXPECT_EQ(testutil::readFile(*aside), "not an index");
  EXPECT_EQ(testutil::readFile(*aside + "-wal"), "wal bytes");
  EXPECT_EQ(testutil::readFile(*aside + "-shm"), "shm bytes");

  // A second damaged file in the same second does not overwrite the first.
  dir.write("index.db", "damaged again");
  auto second = store::MoveDamagedAside(db, when);
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *aside);
  EXPECT_EQ(testutil::readFile(*aside), "not an index");

  auto fresh = openIn(dir);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(*fresh->Count(), 0);
}

TEST(Store, ReadOnlyOpenSearchesWithoutWriting) {
  TempDir dir;
  const std::string db = buildIndex(dir, 3);
  // An index in the older rollback-journal mode must stay as it is.
  { sqlite3* raw = nullptr;
    sqlite3_open(db.c_str(), &raw);
    sqlite3_exec(raw, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_close(raw); }
  const auto before = testutil::readFile(db);

  auto st = store::Store::Open(db, store::OpenMode::ReadOnly);
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_EQ(*(*st)->Count(), 3);
  auto hits = (*st)->Search("alpha", {});
  ASSERT_TRUE(hits) << hits.error().message;
  EXPECT_EQ(hits->size(), 3u);
  st->reset();
  EXPECT_EQ(testutil::readFile(db), before);

  // Where the shared-memory file of an index in WAL mode cannot be made
  // (a folder the user may not write), the index is still read.
  TempDir ro;
  const std::string walDb = buildIndex(ro, 2);
  // A link to nowhere cannot be opened or created, as in a read-only folder.
  std::filesystem::create_symlink("/nonexistent-folder/shm", walDb + "-shm");
  auto read = store::Store::Open(walDb, store::OpenMode::ReadOnly);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*(*read)->Count(), 2);

  // A missing file is not created.
  auto none = store::Store::Open(dir.file("other.db"), store::OpenMode::ReadOnly);
  ASSERT_FALSE(none);
  EXPECT_FALSE(std::filesystem::exists(dir.file("other.db")));
}

TEST(Store, FormatTimeInLocalZone) {
  ::setenv("TZ", "Asia/Shanghai", 1);
  ::tzset();
  EXPECT_EQ(store::FormatTime(0), "1970/01/01 08:00");
  EXPECT_EQ(store::FormatTime(1709618820), "2024/03/05 14:07");
}

TEST(Store, WritesKeepFullTextIndexInStep) {
  TempDir dir;
  auto s = openIn(dir);
  auto ex = s->Existing();
  ASSERT_TRUE(ex);
  EXPECT_TRUE(ex->empty());

  {
    auto w = store::Writer::Begin(s->database());
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->Upsert("/docs/合同.TXT", "old contract text", 100, 17));
    ASSERT_TRUE(w->Commit());
  }
  EXPECT_EQ(ftsMatches(dir, "contract"), 1);
  {
    auto w = store::Writer::Begin(s->database());
    ASSERT_TRUE(w->Upsert("/docs/合同.TXT", "new invoice text", 200, 16));
    ASSERT_TRUE(w->Commit());
  }
  EXPECT_EQ(ftsMatches(dir, "contract"), 0);
  EXPECT_EQ(ftsMatches(dir, "invoice"), 1);
  ex = s->Existing();
  ASSERT_EQ(ex->size(), 1u);
  const auto& m = ex->at("/docs/合同.TXT");
  EXPECT_EQ(m.Name, "合同.TXT");
  EXPECT_EQ(m.Ext, ".txt");
  EXPECT_EQ(m.Mtime, 200);
  EXPECT_EQ(m.Size, 16);

  {
    auto w = store::Writer::Begin(s->database());
    ASSERT_TRUE(w->Delete(m));
    ASSERT_TRUE(w->Commit());
  }
  EXPECT_EQ(*s->Count(), 0);
  EXPECT_EQ(ftsMatches(dir, "invoice"), 0);
  auto w = store::Writer::Begin(s->database());
  EXPECT_FALSE(w->Delete(m));
}

TEST(Store, UncommittedTransactionRollsBack) {
  TempDir dir;
  auto s = openIn(dir);
  {
    auto w = store::Writer::Begin(s->database());
    ASSERT_TRUE(w->Upsert("/a.txt", "alpha", 1, 5));
  }
  EXPECT_EQ(*s->Count(), 0);
}

// A look-up of the writer that fails is told by its own error, not taken
// for "no such file" (the insert after it would then fail on the path).
TEST(Writer, AFailedLookUpIsReturnedAsItsOwnError) {
  TempDir dir;
  auto s = openIn(dir);
  testutil::seed(*s, {{"/a.txt", "alpha"}});
  auto ex = s->Existing();
  ASSERT_TRUE(ex);
  const store::FileMeta a = ex->at("/a.txt");
  // The writer's connection now reads files from a view that fails when read.
  ASSERT_TRUE(s->ExecForTesting(
      "CREATE TEMP VIEW files AS SELECT 1 AS id, '' AS path, '' AS name, '' AS content "
      "WHERE abs(-9223372036854775808)"));
  auto w = store::Writer::Begin(s->database());
  ASSERT_TRUE(w);
  for (const auto& r : {w->Upsert("/a.txt", "beta", 2, 4), w->Upsert("/b.txt", "beta", 2, 4),
                        w->Delete(a)}) {
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("integer overflow"), std::string::npos)
        << r.error().message;
  }
}

// After a file written half way the writer begins a new transaction; when
// it cannot, it ends, and no later write commits on its own.
TEST(Writer, EndsWhenItCannotBeginAgain) {
  TempDir dir;
  bool refuseBegin = false;
  auto s = openIn(dir);
  {
    auto c = s->database().acquire();
    ASSERT_TRUE(c);
    sqlite3_set_authorizer(
        c->db(),
        [](void* refuse, int action, const char* what, const char*, const char*, const char*) {
          const bool deny = action == SQLITE_TRANSACTION && *static_cast<bool*>(refuse) &&
                            std::string_view(what) == "BEGIN";
          return deny ? SQLITE_DENY : SQLITE_OK;
        },
        &refuseBegin);
  }
  ASSERT_TRUE(s->ExecForTesting(
      "CREATE TEMP TRIGGER refuse BEFORE INSERT ON vecs WHEN (SELECT content FROM files "
      "WHERE id = NEW.file_id) = 'refused' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  {
    auto w = store::Writer::Begin(s->database());
    ASSERT_TRUE(w);
    refuseBegin = true;
    auto half = w->Upsert("/a.txt", "refused", 1, 7);
    ASSERT_FALSE(half);
    EXPECT_EQ(half.error().message.rfind("begin: ", 0), 0u) << half.error().message;
    EXPECT_FALSE(w->Upsert("/b.txt", "beta", 1, 4));
  }
  EXPECT_EQ(*s->Count(), 0);
}

TEST(Store, EveryOperationFailsAfterClose) {
  TempDir dir;
  auto s = openIn(dir);
  ASSERT_TRUE(s->Close());
  EXPECT_FALSE(s->Count());
  EXPECT_FALSE(s->Existing());
  EXPECT_FALSE(store::Writer::Begin(s->database()));
  EXPECT_FALSE(s->ExecForTesting("SELECT 1"));
  EXPECT_TRUE(s->Close());  // a second close is harmless
}

TEST(Store, LogfOnlyWhenSet) {
  TempDir dir;
  auto s = openIn(dir);
  auto settings = std::make_shared<store::RunSettings>();
  settings->SetExclude({.folders = {"/home"}});
  const store::IndexOptions skipHome{.Roots = {"/home"}, .Settings = settings};
  s->IndexRoots(skipHome);  // nobody listens
  std::vector<std::string> lines;
  s->SetLogf([&](const std::string& l) { lines.push_back(l); });
  s->IndexRoots(skipHome);
  s->SetLogf(nullptr);
  s->IndexRoots(skipHome);
  EXPECT_EQ(lines, std::vector<std::string>{"目录在排除名单中，跳过：/home"});
}

// Counts from several threads while a writer commits batches and the
// settings are replaced: must be clean under ThreadSanitizer.
TEST(Store, CountsWhileWritingFromSeveralThreads) {
  TempDir dir;
  auto s = openIn(dir);
  store::RunSettings runSettings;
  std::atomic<bool> done{false};
  std::atomic<int> counted{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      int64_t last = 0;
      while (!done.load()) {
        auto n = s->Count();
        ASSERT_TRUE(n);
        EXPECT_GE(*n, last);  // committed batches only grow
        EXPECT_EQ(*n % 50, 0);  // never half a batch
        last = *n;
        auto ex = runSettings.Exclude();
        EXPECT_TRUE(ex->folders.empty() || ex->folders.size() == 2);
        ++counted;
      }
    });
  }
  std::thread settings([&] {
    for (int i = 0; i < 200 && !done.load(); ++i) {
      runSettings.SetExclude({.folders = {"/a", "/b"}});
      runSettings.SetMaxFileSize(int64_t{i} << 20);
    }
  });
  std::thread writer([&] {
    for (int b = 0; b < 10; ++b) {
      std::vector<testutil::Doc> batch;
      for (int i = 0; i < 50; ++i) {
        std::string p = "/t/" + std::to_string(b) + "-" + std::to_string(i) + ".txt";
        batch.push_back({p, "text " + p, 1, 2});
      }
      testutil::seed(*s, batch);
    }
  });
  writer.join();
  done = true;
  settings.join();
  for (auto& t : readers) t.join();
  EXPECT_EQ(*s->Count(), 500);
  EXPECT_GT(counted.load(), 0);
}

}  // namespace

namespace {

void touchLater(const std::string& path, int seconds) {
  const auto t = std::filesystem::last_write_time(path);
  std::filesystem::last_write_time(path, t + std::chrono::seconds(seconds));
}

std::vector<std::string> pathsOf(store::Store& s, const std::string& q,
                                 const store::SearchOpts& o = {}) {
  auto r = s.Search(q, o);
  EXPECT_TRUE(r) << q << ": " << (r ? "" : r.error().message);
  std::vector<std::string> out;
  if (r) {
    for (const auto& h : *r) out.push_back(h.Path);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Runs that add, change and remove files keep both full-text tables in
// step with the rows, and short terms find the current texts.
TEST(ShortTermIndex, InStepThroughInsertUpdateDeleteAndReRun) {
  TempDir dir, tree;
  auto s = openIn(dir);
  const std::string db = dir.file("index.db");
  auto run = [&] {
    auto out = s->IndexRoots({.Roots = {tree.path()}});
    EXPECT_FALSE(out.error);
    testutil::expectIndexesInStep(db);
  };
  tree.write("a.txt", "采购合同 甲方");
  tree.write("发票/b.txt", "发票已开具");
  tree.write("c.txt", "カタカナ 서울");
  run();
  EXPECT_EQ(pathsOf(*s, "合同"), std::vector<std::string>{tree.file("a.txt")});
  EXPECT_EQ(pathsOf(*s, "发票"), std::vector<std::string>{tree.file("发票/b.txt")});
  EXPECT_EQ(pathsOf(*s, "울"), std::vector<std::string>{tree.file("c.txt")});

  touchLater(tree.write("a.txt", "工资条 已发放"), 10);
  std::filesystem::remove(tree.file("发票/b.txt"));
  run();
  EXPECT_TRUE(pathsOf(*s, "合同").empty());
  EXPECT_TRUE(pathsOf(*s, "发票").empty());
  EXPECT_EQ(pathsOf(*s, "工资"), std::vector<std::string>{tree.file("a.txt")});
  run();  // unchanged
  EXPECT_EQ(pathsOf(*s, "工资 发放"), std::vector<std::string>{tree.file("a.txt")});
}

// The tables of an index made before the side index of short terms and
// before folding.
constexpr const char* kSchemaBeforeSideIndex =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE files(\nid INTEGER PRIMARY KEY,\npath TEXT UNIQUE NOT NULL,\n"
    "name TEXT NOT NULL,\next TEXT NOT NULL,\nmtime INTEGER NOT NULL,\n"
    "size INTEGER NOT NULL,\ncontent TEXT NOT NULL DEFAULT ''\n);"
    "CREATE VIRTUAL TABLE fts USING fts5(\nname, content, content=files, content_rowid=id, "
    "tokenize='trigram'\n);"
    "CREATE TABLE vecs(\nfile_id INTEGER PRIMARY KEY,\nvec BLOB NOT NULL\n);";

// An index made before the side index existed: opening adds the table
// empty, short terms are scanned until a run has filled it, and then
// answered from it with the same hits.
TEST(ShortTermIndex, IndexFromBeforeIsUpgradedByTheNextRun) {
  TempDir dir;
  const std::string db = dir.file("index.db");
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    const std::string old = kSchemaBeforeSideIndex;
    ASSERT_TRUE(store::sql::exec(h, old.c_str()));
    for (int i = 0; i < 600; ++i) {
      auto ins = store::sql::Stmt::prepare(
          h, "INSERT INTO files(path, name, ext, mtime, size, content) VALUES(?,?,'.txt',1,1,?)");
      const std::string name = std::to_string(i) + (i % 3 ? "报告.txt" : "notes.txt");
      ins->bind(1, "/old/" + name).bind(2, name).bind(3, i % 5 ? "盘点 stock" : "合同 contract");
      ASSERT_TRUE(ins->run());
    }
    ASSERT_TRUE(store::sql::exec(h, "INSERT INTO fts(fts) VALUES('rebuild')"));
    sqlite3_close(h);
  }
  // Read-only, as the command line searches: no side table yet, scanned.
  {
    auto ro = store::Store::Open(db, store::OpenMode::ReadOnly);
    ASSERT_TRUE(ro) << ro.error().message;
    EXPECT_EQ(pathsOf(**ro, "合同", {.Limit = 2000}).size(), 120u);
  }
  auto s = openIn(dir);
  EXPECT_EQ(testutil::queryInt(db, "SELECT upto FROM bigram_fill").value_or(-1), 0);
  // The lookups every run ends with get their indexes too.
  EXPECT_EQ(testutil::queryInt(db, "SELECT count(*) FROM sqlite_master WHERE name IN ('vecs_ids','files_scanned')")
                .value_or(-1),
            2);
  const auto scanned = pathsOf(*s, "合同", {.Limit = 2000});
  const auto scannedName = pathsOf(*s, "报告", {.Limit = 2000, .Scope = store::SearchScope::Name});
  EXPECT_EQ(scanned.size(), 120u);
  EXPECT_EQ(scannedName.size(), 400u);

  // A run over other roots fills it in batches, the rows above the
  // covered ones included.
  TempDir tree;
  tree.write("new.txt", "新的合同");
  auto out = s->IndexRoots({.Roots = {tree.path()}});
  EXPECT_FALSE(out.error);
  EXPECT_EQ(testutil::queryInt(db, "SELECT upto = 9223372036854775807 FROM bigram_fill").value_or(-1), 1);
  testutil::expectIndexesInStep(db);
  auto expected = scanned;
  expected.push_back(tree.file("new.txt"));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(pathsOf(*s, "合同", {.Limit = 2000}), expected);
  EXPECT_EQ(pathsOf(*s, "报告", {.Limit = 2000, .Scope = store::SearchScope::Name}), scannedName);
  auto again = s->FillBigrams();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 0);
}

// An index made before folding: opening adds folded tables beside the
// plain ones; searches read the plain ones until the folded ones are
// complete; writes during the filling (below and above where it is) keep
// both in step; a stopped filling goes on where it was; at the end the
// folded tables take the plain ones' places and folded queries find what
// they could not.
TEST(Refold, IndexFromBeforeFoldingIsFoldedInTheBackground) {
  TempDir dir;
  const std::string db = dir.file("index.db");
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    const std::string old = std::string(kSchemaBeforeSideIndex) +
        "CREATE VIRTUAL TABLE bigrams USING fts5(\nname, content, content=files, content_rowid=id, "
        "tokenize='bigram', detail=column, columnsize=0\n);"
        "CREATE TABLE bigram_fill(upto INTEGER NOT NULL);"
        "INSERT INTO bigram_fill VALUES(9223372036854775807);";
    ASSERT_TRUE(store::registerBigramTokenizer(h));
    ASSERT_TRUE(store::sql::exec(h, old.c_str()));
    for (int i = 1; i <= 600; ++i) {
      auto ins = store::sql::Stmt::prepare(
          h, "INSERT INTO files(id, path, name, ext, mtime, size, content) VALUES(?,?,?,'.txt',1,1,?)");
      const std::string name = std::to_string(i) + ".txt";
      ins->bind(1, i).bind(2, "/old/" + name).bind(3, name).bind(4, i % 3 ? "軟件說明 ＡＢＣ１２３" : "软件 plain");
      ASSERT_TRUE(ins->run());
    }
    ASSERT_TRUE(store::sql::exec(h, "INSERT INTO fts(fts) VALUES('rebuild'); INSERT INTO bigrams(bigrams) VALUES('rebuild')"));
    sqlite3_close(h);
  }
  auto s = openIn(dir);
  EXPECT_EQ(testutil::queryInt(db, "SELECT upto FROM refold").value_or(-1), 0);
  EXPECT_EQ(pathsOf(*s, "软件", {.Limit = 2000}).size(), 200u);  // the plain tables answer
  EXPECT_TRUE(pathsOf(*s, "abc123", {.Limit = 2000}).empty());

  // Stopped after its first batch.
  std::atomic<bool> stop{false};
  int64_t total = -1;
  auto first = store::Refold(s->database(), &stop, [&](int64_t done, int64_t all) {
    if (done == 0) total = all;
    if (done > 0) stop = true;
  });
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_FALSE(*first);
  EXPECT_EQ(total, 600);
  const auto upto = testutil::queryInt(db, "SELECT upto FROM refold").value_or(-1);
  ASSERT_GT(upto, 0);
  ASSERT_LT(upto, 600);

  // Changes below and above the filled rows.
  {
    auto w = store::Writer::Begin(s->database());
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->Upsert("/old/1.txt", "合同 ｆｉｎａｌ", 2, 2));    // filled: changed
    ASSERT_TRUE(w->Delete({.ID = 2}));                                // filled: gone
    ASSERT_TRUE(w->Upsert("/old/599.txt", "發票 ｆｉｎａｌ", 2, 2));  // not yet filled
    ASSERT_TRUE(w->Delete({.ID = 598}));
    ASSERT_TRUE(w->Upsert("/new/a.txt", "軟件 new", 2, 2));
    ASSERT_TRUE(w->Commit());
  }
  auto rest = store::Refold(s->database(), nullptr, nullptr);
  ASSERT_TRUE(rest) << rest.error().message;
  EXPECT_TRUE(*rest);
  EXPECT_EQ(testutil::queryInt(db, "SELECT count(*) FROM sqlite_master WHERE name LIKE '%folded%'").value_or(-1), 0);
  EXPECT_EQ(testutil::queryInt(db, "SELECT sql LIKE '%''fold trigram''%' FROM sqlite_master WHERE name='fts'").value_or(-1), 1);
  EXPECT_EQ(testutil::queryInt(db, "SELECT sql LIKE '%''fold bigram''%' FROM sqlite_master WHERE name='bigrams'").value_or(-1), 1);
  testutil::expectIndexesInStep(db);

  // 596 old files still hold 软件 or 軟件, and the new one.
  EXPECT_EQ(pathsOf(*s, "软件", {.Limit = 2000}).size(), 597u);
  EXPECT_EQ(pathsOf(*s, "软", {.Limit = 2000}).size(), 597u);  // the side index folds too
  EXPECT_EQ(pathsOf(*s, "abc123", {.Limit = 2000}).size(), 396u);
  EXPECT_EQ(pathsOf(*s, "final 合同"), std::vector<std::string>{"/old/1.txt"});
  EXPECT_EQ(pathsOf(*s, "发票"), std::vector<std::string>{"/old/599.txt"});
  EXPECT_EQ(*s->Count(), 599);
  // Nothing is left to do, and a fresh opening adds nothing.
  auto again = store::Refold(s->database(), nullptr, nullptr);
  ASSERT_TRUE(again);
  EXPECT_TRUE(*again);
  s.reset();
  s = openIn(dir);
  EXPECT_EQ(testutil::queryInt(db, "SELECT count(*) FROM sqlite_master WHERE name LIKE '%folded%'").value_or(-1), 0);
  EXPECT_EQ(pathsOf(*s, "软件", {.Limit = 2000}).size(), 597u);
}

// Searches and counts read the last commit on a connection of their own:
// a writer's open transaction, even on the same thread, neither blocks
// them nor shows through.
TEST(ReadConnection, SearchesSeeCommittedRowsWhileAWriterHoldsItsTransaction) {
  TempDir dir;
  auto s = openIn(dir);
  testutil::seed(*s, {{"/a/合同.txt", "committed 合同 text"}});
  auto w = store::Writer::Begin(s->database());
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->Upsert("/a/new.txt", "uncommitted 合同 text", 1, 1));
  for (const char* q : {"合同", "committed", "text 合同", "uncommitted"}) {
    auto r = s->Search(q, {});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->size(), std::string(q) == "uncommitted" ? 0u : 1u) << q;
  }
  EXPECT_EQ(*s->Count(), 1);
  ASSERT_TRUE(w->Commit());
  EXPECT_EQ(*s->Count(), 2);
  EXPECT_EQ(pathsOf(*s, "合同"), (std::vector<std::string>{"/a/new.txt", "/a/合同.txt"}));
}

// Closing the store while searches and a run go on: every call either
// completes or fails with an error, none touches a closed connection.
TEST(ReadConnection, CloseDuringSearchesAndARun) {
  TempDir dir, tree;
  auto s = openIn(dir);
  for (int i = 0; i < 400; ++i) tree.write(std::to_string(i) + ".txt", "合同 invoice " + std::to_string(i));
  std::atomic<bool> closed{false};
  std::atomic<int> failedAfterClose{0};
  std::vector<std::thread> searchers;
  for (auto mode : {store::SearchMode::Normal, store::SearchMode::Regex, store::SearchMode::Semantic}) {
    searchers.emplace_back([&, mode] {
      for (;;) {
        const bool wasClosed = closed.load();
        store::SearchOpts o;
        o.Mode = mode;
        auto r = s->Search(mode == store::SearchMode::Regex ? "invoice \\d+" : "合同", o);
        auto n = s->Count();
        if (wasClosed) {
          EXPECT_FALSE(r);
          EXPECT_FALSE(n);
          ++failedAfterClose;
          return;
        }
      }
    });
  }
  std::thread runner([&] { s->IndexRoots({.Roots = {tree.path()}, .FullSpeed = true}); });
  while (s->Count().value_or(0) < 200) std::this_thread::yield();
  ASSERT_TRUE(s->Close());
  closed = true;
  runner.join();
  for (auto& t : searchers) t.join();
  EXPECT_EQ(failedAfterClose.load(), 3);
}

}  // namespace

TEST(Exclusions, PatternsMatchNamesOrPaths) {
  using platform::PathStyle;
  struct Case {
    const char* pattern;
    const char* path;
    bool excluded;
  };
  const Case cases[] = {
      {"*.tmp", "/d/a.tmp", true},
      {"*.tmp", "/d/A.TMP", true},        // case ignored
      {"*.tmp", "/d/a.tmp.txt", false},
      {"*.tmp", "/d/x.tmp/inner.txt", true},  // a matching folder takes its files along
      {"~*", "/d/~$report.docx", true},
      {"~*", "/d/report~.docx", false},
      {"备份*", "/d/备份2023/a.txt", true},
      {"备份*", "/d/旧备份/a.txt", false},
      {"?月.xlsx", "/d/三月.xlsx", true},  // ? is one character, not one byte
      {"?月.xlsx", "/d/十二月.xlsx", false},
      {"*/build/*", "/p/build/out.o", true},
      {"*/build/*", "/p/build", true},  // the folder itself is not entered
      {"*/build/*", "/p/build.txt", false},
      {"*/build/*", "/p/rebuild/x", false},
      {"/p/*/cache", "/p/app/cache/x", true},
      {"/p/*/cache", "/p/app/caches", false},
      {"Ä*", "/d/äpfel.txt", true},
  };
  for (const auto& c : cases) {
    const store::Exclusions ex{.patterns = {c.pattern}};
    EXPECT_EQ(store::isExcluded(c.path, ex, PathStyle::Posix), c.excluded) << c.pattern << " " << c.path;
  }
  // Windows paths: either separator in the pattern, folders by prefix.
  const store::Exclusions win{.folders = {"C:\\Old"}, .patterns = {"*/node/*"}};
  EXPECT_TRUE(store::isExcluded("c:\\old\\a.txt", win, PathStyle::Windows));
  EXPECT_TRUE(store::isExcluded("D:\\w\\node\\a.txt", win, PathStyle::Windows));
  EXPECT_FALSE(store::isExcluded("D:\\w\\nodes\\a.txt", win, PathStyle::Windows));
  EXPECT_FALSE(store::isExcluded("/d/a.txt", store::Exclusions{.patterns = {""}}, PathStyle::Posix));
}
