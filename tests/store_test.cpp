#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "store/index_run.h"
#include "store/sqlite.h"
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
            "content_rowid=id, tokenize='trigram'\n)");
  EXPECT_EQ(first[2], "vecs:CREATE TABLE vecs(\nfile_id INTEGER PRIMARY KEY,\nvec BLOB NOT NULL\n)");
  EXPECT_EQ(first[3], "wal");
  { auto s = openIn(dir); ASSERT_TRUE(s); EXPECT_EQ(*s->Count(), 0); }
  EXPECT_EQ(schemaOf(dir.file("index.db")), first);
}

TEST(Store, OpenInMissingFolderFailsWithInit) {
  auto st = store::Store::Open("/nonexistent-folder/sub/index.db");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message.rfind("init: unable to open database file", 0), 0u)
      << st.error().message;
}

TEST(Store, OpenOnGarbageFileFailsWithInit) {
  TempDir dir;
  dir.write("index.db", std::string(4096, 'x'));
  auto st = store::Store::Open(dir.file("index.db"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "init: file is not a database");
}

// An index of a few hundred pages, closed cleanly (its journal folded in).
std::string buildIndex(const TempDir& dir, int files = 150) {
  auto s = openIn(dir);
  for (int i = 0; i < files; ++i) {
    dir.write("docs/f" + std::to_string(i) + ".txt",
              "alpha beta " + std::string(3000, static_cast<char>('a' + i % 26)));
  }
  store::IndexOptions opts;
  opts.roots = {dir.file("docs")};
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
    auto w = store::Writer::Begin(*s);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->Upsert("/docs/合同.TXT", "old contract text", 100, 17));
    ASSERT_TRUE(w->Commit());
  }
  EXPECT_EQ(ftsMatches(dir, "contract"), 1);
  {
    auto w = store::Writer::Begin(*s);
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
    auto w = store::Writer::Begin(*s);
    ASSERT_TRUE(w->Delete(m));
    ASSERT_TRUE(w->Commit());
  }
  EXPECT_EQ(*s->Count(), 0);
  EXPECT_EQ(ftsMatches(dir, "invoice"), 0);
  auto w = store::Writer::Begin(*s);
  EXPECT_FALSE(w->Delete(m));
}

TEST(Store, UncommittedTransactionRollsBack) {
  TempDir dir;
  auto s = openIn(dir);
  {
    auto w = store::Writer::Begin(*s);
    ASSERT_TRUE(w->Upsert("/a.txt", "alpha", 1, 5));
  }
  EXPECT_EQ(*s->Count(), 0);
}

TEST(Store, EveryOperationFailsAfterClose) {
  TempDir dir;
  auto s = openIn(dir);
  ASSERT_TRUE(s->Close());
  EXPECT_FALSE(s->Count());
  EXPECT_FALSE(s->Existing());
  EXPECT_FALSE(store::Writer::Begin(*s));
  EXPECT_FALSE(s->ExecForTesting("SELECT 1"));
  EXPECT_TRUE(s->Close());  // a second close is harmless
}

TEST(Store, LogfOnlyWhenSet) {
  TempDir dir;
  auto s = openIn(dir);
  s->SetExclude({"/home"});
  const store::IndexOptions skipHome{.roots = {"/home"}};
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
        auto ex = s->Exclude();
        EXPECT_TRUE(ex->empty() || ex->size() == 2);
        ++counted;
      }
    });
  }
  std::thread settings([&] {
    for (int i = 0; i < 200 && !done.load(); ++i) {
      s->SetExclude({"/a", "/b"});
      s->SetMaxFileSize(int64_t{i} << 20);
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
