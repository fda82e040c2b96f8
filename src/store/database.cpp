#include "store/database.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>

#include <unistd.h>

#include "common/fold.h"
#include "common/pinyin.h"
#include "common/strfmt.h"
#include "common/utf8.h"
#include "store/bigram.h"
#include "store/fold_tokenizer.h"
#include "store/sqlite.h"

namespace store {

using common::Result;
using common::Status;

namespace {

constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS files(\n"
    "id INTEGER PRIMARY KEY,\n"
    "path TEXT UNIQUE NOT NULL,\n"
    "name TEXT NOT NULL,\n"
    "ext TEXT NOT NULL,\n"
    "mtime INTEGER NOT NULL,\n"
    "size INTEGER NOT NULL,\n"
    "content TEXT NOT NULL DEFAULT ''\n"
    ")",
    // Folded (width, compatibility forms, quotes, traditional characters)
    // before the trigrams are cut; indexes made before folding keep their
    // plain 'trigram' table.
    "CREATE VIRTUAL TABLE IF NOT EXISTS fts USING fts5(\n"
    "name, content, content=files, content_rowid=id, tokenize='fold trigram'\n"
    ")",
    // What a run compares with the disk, read without the rows' text:
    // scanning the table itself read every stored text.
    "CREATE INDEX IF NOT EXISTS files_meta ON files(path, mtime, size)",
    // Files whose scanned pages were recognised (pages > 0), had none
    // (0), or failed (-1), as they were then: store/indexing/recognition.
    "CREATE TABLE IF NOT EXISTS recognised(path TEXT PRIMARY KEY, mtime INTEGER NOT NULL, "
    "size INTEGER NOT NULL, pages INTEGER NOT NULL) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS vecs(\n"
    "file_id INTEGER PRIMARY KEY,\n"
    "vec BLOB NOT NULL\n"
    ")",
    // Every run ends by asking which files lack their vectors: this answers
    // from a few hundred pages, where the table's own keys lie among a
    // hundred megabytes of vectors.
    "CREATE INDEX IF NOT EXISTS vecs_ids ON vecs(file_id)",
};

// The rows recognition looks at, found without reading the whole table:
// the pending query names the same kinds (kScannedKindsSql), or SQLite
// would not use it.
constexpr const char* kScannedSchema =
    "CREATE INDEX IF NOT EXISTS files_scanned ON files(path, mtime, size, ext) WHERE ext IN %s";

// The side index of short CJK terms, beside the three tables above and
// kept in step with files by the same writer. bigram_fill.upto is the
// highest row id it covers; rows above it are filled in batches by the
// next run, and short terms are searched by scanning until it is complete
// (kBigramsComplete). A new, empty index is complete from the start.
// The side index folds as the trigram index of the same file does.
constexpr const char* kBigramSchema =
    "BEGIN IMMEDIATE;"
    "CREATE VIRTUAL TABLE IF NOT EXISTS bigrams USING fts5(\n"
    "name, content, content=files, content_rowid=id, tokenize='%s', detail=column, columnsize=0\n"
    ");"
    "CREATE TABLE IF NOT EXISTS bigram_fill(upto INTEGER NOT NULL);"
    "INSERT INTO bigram_fill(upto) SELECT CASE WHEN EXISTS(SELECT 1 FROM files) THEN 0 "
    "ELSE 9223372036854775807 END WHERE NOT EXISTS(SELECT 1 FROM bigram_fill);"
    "COMMIT;";

// The writing connection keeps SQLite's default 2 MB of pages: a 64 MB
// cache saved the merges of a full run a few percent of processor time
// (within the noise of 20,000 files) and tripled the run's peak memory.
// The busy timeout comes first: switching to WAL needs a moment's lock
// that a run starting at the same time may hold.
constexpr const char* kPragmas =
    "PRAGMA busy_timeout=8000; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
    "PRAGMA cache_size=-2000;";

// The pinyin of file names (common/pinyin.h) of the names that have Han
// characters, written with each file: the key that decides a match and
// the spellings whose trigrams (name_pinyin_fts, kept in step by hand)
// narrow a search to the names worth matching. name_pinyin_fill.upto is
// the highest row id covered, as bigram_fill's (an index from before is
// filled by the next run).
constexpr const char* kPinyinSchema =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS name_pinyin(file_id INTEGER PRIMARY KEY, key TEXT NOT NULL, "
    "spellings TEXT NOT NULL);"
    "CREATE VIRTUAL TABLE IF NOT EXISTS name_pinyin_fts USING fts5(spellings, content=name_pinyin, "
    "content_rowid=file_id, tokenize='trigram');"
    "CREATE TABLE IF NOT EXISTS name_pinyin_fill(upto INTEGER NOT NULL);"
    "INSERT INTO name_pinyin_fill(upto) SELECT CASE WHEN EXISTS(SELECT 1 FROM files) THEN 0 "
    "ELSE 9223372036854775807 END WHERE NOT EXISTS(SELECT 1 FROM name_pinyin_fill);"
    "COMMIT;";

// An index made before folding gets folded tables beside its plain ones,
// filled in the background (detail::refoldBatch); one that folds, or holds
// none.
constexpr const char* kRefoldTable = "CREATE TABLE IF NOT EXISTS refold(upto INTEGER NOT NULL)";
constexpr const char* kFoldedTables =
    "CREATE VIRTUAL TABLE IF NOT EXISTS fts_folded USING fts5(\n"
    "name, content, content=files, content_rowid=id, tokenize='fold trigram'\n"
    ");"
    "CREATE VIRTUAL TABLE IF NOT EXISTS bigrams_folded USING fts5(\n"
    "name, content, content=files, content_rowid=id, tokenize='fold bigram', detail=column, "
    "columnsize=0\n"
    ");";

const char* const kClosed = "sql: database is closed";

}  // namespace

namespace {

// Whether the file is shorter than its own header says, with no journal
// that could still supply the rest: a file cut short by a full disk, a
// copy stopped half-way or a crash of the disk. SQLite notices only when
// a lost page is read, which can be long after opening.
std::optional<std::string> cutShort(const std::string& path) {
  std::error_code ec;
  const auto walSize = std::filesystem::file_size(path + "-wal", ec);
  if (!ec && walSize > 0) return std::nullopt;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size < 100) return std::nullopt;
  unsigned char h[100];
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  const bool read = std::fread(h, 1, sizeof h, f) == sizeof h;
  std::fclose(f);
  if (!read || std::memcmp(h, "SQLite format 3", 16) != 0) return std::nullopt;
  auto be32 = [&](size_t at) {
    return (uint32_t{h[at]} << 24) | (uint32_t{h[at + 1]} << 16) | (uint32_t{h[at + 2]} << 8) |
           uint32_t{h[at + 3]};
  };
  uint64_t pageSize = (uint32_t{h[16]} << 8) | h[17];
  if (pageSize == 1) pageSize = 65536;
  const uint64_t pages = be32(28);
  // The page count is only kept when the two counters agree.
  if (pages == 0 || be32(24) != be32(92)) return std::nullopt;
  if (size >= pages * pageSize) return std::nullopt;
  return common::strfmt("database disk image is malformed (the file has %llu of %llu bytes)",
                        static_cast<unsigned long long>(size),
                        static_cast<unsigned long long>(pages * pageSize));
}

// A file URI for sqlite3_open_v2 with SQLITE_OPEN_URI: every byte that is
// not plainly safe in a path is percent-encoded ('?' and '#' above all).
std::string fileUri(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

// Registers fsfold(x): the case folding of short-term searches, as the
// trigram index folds.
void addFunctions(sqlite3* db) {
  sqlite3_create_function_v2(
      db, "fsfold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
      [](sqlite3_context* ctx, int, sqlite3_value** argv) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        if (!p) {
          sqlite3_result_null(ctx);
          return;
        }
        // As the folded indexes see a text, in lower case.
        std::string folded = common::lowerText(common::foldText(
            std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(argv[0])))));
        sqlite3_result_text64(ctx, folded.data(), folded.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      },
      nullptr, nullptr, nullptr);
}

// Registers pinyin_match(key, letters): common::pinyinMatch, 0 for NULLs.
void addPinyinMatch(sqlite3* db) {
  sqlite3_create_function_v2(
      db, "pinyin_match", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
      [](sqlite3_context* ctx, int, sqlite3_value** argv) {
        const auto* key = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        const int keyLen = sqlite3_value_bytes(argv[0]);
        const auto* letters = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
        const int lettersLen = sqlite3_value_bytes(argv[1]);
        if (!key || !letters) {
          sqlite3_result_int(ctx, 0);
          return;
        }
        sqlite3_result_int(ctx, common::pinyinMatch(std::string_view(key, static_cast<size_t>(keyLen)),
                                                    std::string_view(letters, static_cast<size_t>(lettersLen))));
      },
      nullptr, nullptr, nullptr);
}

// The functions and the tokenizer every connection of the store needs.
common::Status prepareConnection(sqlite3* db) {
  addFunctions(db);
  addPinyinMatch(db);
  if (auto s = registerBigramTokenizer(db); !s) return s;
  return registerFoldTokenizer(db);
}

bool damagedCode(sqlite3* db) {
  const int rc = sqlite3_errcode(db) & 0xff;
  return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

// Whether the trigram table folds its texts (indexes made before folding do not).
bool ftsFolded(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE name='fts'", -1, &raw, nullptr) !=
      SQLITE_OK) {
    return false;
  }
  bool folded = false;
  if (sqlite3_step(raw) == SQLITE_ROW) {
    const auto* sqlText = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
    folded = sqlText && std::strstr(sqlText, "'fold trigram'") != nullptr;
  }
  sqlite3_finalize(raw);
  return folded;
}

// The refold table, and the folded tables when the index is plain (even
// empty: the first batch then swaps them in at once): in one transaction, so that a plain index either has all of
// them or none.
common::Status addRefold(sqlite3* db) {
  if (auto s = sql::exec(db, "BEGIN IMMEDIATE"); !s) return s;
  if (auto s = sql::exec(db, kRefoldTable); !s) return s;
  bool any = false;
  if (auto s = sql::forEachRow(db, "SELECT 1 FROM refold", {}, [&](const sql::Stmt&) {
        any = true;
        return false;
      });
      !s) {
    return s;
  }
  if (!any) {
    const bool plain = !ftsFolded(db);
    if (plain) {
      if (auto s = sql::exec(db, kFoldedTables); !s) return s;
    }
    if (auto s = sql::exec(db, plain ? "INSERT INTO refold(upto) VALUES(0)"
                                     : "INSERT INTO refold(upto) VALUES(9223372036854775807)");
        !s) {
      return s;
    }
  }
  return sql::exec(db, "COMMIT");
}

// Whether the database has every table named (a comma-separated list of
// quoted names, n of them).
bool hasTables(sqlite3* db, const char* names, int n) {
  sqlite3_stmt* raw = nullptr;
  const std::string q = std::string("SELECT count(*) FROM sqlite_master WHERE name IN (") + names + ")";
  if (sqlite3_prepare_v2(db, q.c_str(), -1, &raw, nullptr) != SQLITE_OK) return false;
  const bool all = sqlite3_step(raw) == SQLITE_ROW && sqlite3_column_int(raw, 0) == n;
  sqlite3_finalize(raw);
  return all;
}

// The tables searches read; an index made before the side index of short
// terms lacks two of them.
bool searchTablesComplete(sqlite3* db) {
  return hasTables(db, "'files','fts','vecs','bigrams','bigram_fill'", 5);
}

// Every table the schema makes; an index holding all of them needs no
// schema statement, and opening it takes no write lock that a run in
// progress could hold.
bool schemaComplete(sqlite3* db) {
  return hasTables(db,
                   "'files','files_meta','fts','vecs','vecs_ids','bigrams','bigram_fill','refold',"
                   "'name_pinyin','name_pinyin_fts','name_pinyin_fill','recognised','files_scanned'",
                   13);
}

// The full-text tables are read at their first query, not at opening;
// a damaged one (its data or config rows gone, or overwritten) would fail
// every search and every write of a run. One empty query of each finds it
// now. Failures that say nothing of the file (busy, I/O, memory) are
// returned as they are.
common::Status probeFullText(sqlite3* db) {
  for (const char* probe : {"SELECT rowid FROM fts WHERE fts MATCH '\"zzz\"' LIMIT 1",
                            "SELECT rowid FROM bigrams WHERE bigrams MATCH '\"zz\"' LIMIT 1"}) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, probe, -1, &raw, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(raw);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
      sqlite3_finalize(raw);
      continue;
    }
    common::Error e = sql::lastError(db);
    sqlite3_finalize(raw);
    const int primary = rc & 0xff;
    if (primary == SQLITE_ERROR || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
      e.message = "the full-text index is damaged: " + e.message;
      e.code = common::ErrorCode::DamagedIndex;
    }
    return std::unexpected(e);
  }
  return {};
}

// A database, or an empty file, that some other program may own.
std::string notAnIndex(const std::string& path) {
  return path + " is not an index: it has no table of files";
}

// Whether an existing file holds no index: empty (SQLite would take it as
// a new database), or a database with tables but none of files. Such a
// file is left alone rather than made into an index.
bool foreignFile(const std::string& path, sqlite3* db) {
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) == 0 && !ec) {
    return !(std::filesystem::file_size(path + "-wal", ec) > 0 && !ec);
  }
  // A file that is no database at all is damage, told by the steps after.
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &raw, nullptr) != SQLITE_OK) {
    return false;
  }
  const bool tables = sqlite3_step(raw) == SQLITE_ROW && sqlite3_column_int(raw, 0) > 0;
  sqlite3_finalize(raw);
  return tables && !hasTables(db, "'files'", 1);
}

// Why the index cannot be opened for writing, when SQLite only says it
// cannot open the file (its own errno may be from a later attempt).
std::string cannotWrite(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p(path);
  const bool exists = std::filesystem::exists(p, ec);
  std::filesystem::path dir = p.parent_path();
  if (dir.empty()) dir = ".";
  const std::string target = exists ? path : dir.string();
  if (::access(target.c_str(), W_OK) != 0) {
    return "cannot write the index at " + path + ": " + std::strerror(errno);
  }
  return {};
}

// Opens for reading only: no file is created, no schema statement and no
// journal-mode change runs, so an index on a read-only disk or in a folder
// the user may not write can still be searched. A database in WAL mode
// needs its -shm file; where that cannot be made, the file is read as
// immutable (nothing can write it there either).
Result<sqlite3*> openReadOnly(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    return common::fail("no index at " + path);
  }
  for (bool immutable : {false, true}) {
    sqlite3* db = nullptr;
    const std::string uri = fileUri(path) + (immutable ? "?immutable=1" : "");
    int rc = sqlite3_open_v2(uri.c_str(), &db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA busy_timeout=8000", nullptr, nullptr, nullptr);
    // Reading the schema is what finds a damaged file or a missing -shm.
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "SELECT 1 FROM files LIMIT 0", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
      if (auto why = cutShort(path)) {
        sqlite3_close_v2(db);
        return std::unexpected(common::Error{*why, common::ErrorCode::DamagedIndex});
      }
      return db;
    }
    common::Error e = sql::lastError(db);
    sqlite3_close_v2(db);
    const int primary = rc & 0xff;
    if (primary == SQLITE_ERROR) return common::fail(notAnIndex(path));  // an empty file too
    if (primary == SQLITE_IOERR) {
      e.message += " reading " + path +
                   " (the disk may be full, or the index's -wal file removed while a run wrote it)";
    }
    const bool noShm = primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY;
    if (!noShm || immutable) return std::unexpected(e);
  }
  return common::fail("no index at " + path);  // not reached
}

}  // namespace

Result<std::unique_ptr<Database>> Database::Open(const std::string& path, OpenMode mode) {
  if (mode == OpenMode::ReadOnly) {
    auto db = openReadOnly(path);
    if (!db) return common::wrap("init: ", db.error());
    if (auto s = prepareConnection(*db); !s) {
      sqlite3_close_v2(*db);
      return common::wrap("init: ", s.error());
    }
    // An index made before the side index of short terms has no bigrams
    // table yet; a read-only opening cannot add it.
    if (searchTablesComplete(*db)) {
      if (auto s = probeFullText(*db); !s) {
        sqlite3_close_v2(*db);
        return common::wrap("init: ", s.error());
      }
    }
    return std::unique_ptr<Database>(new Database(*db, path, nullptr));
  }
  std::error_code ec;
  const bool existed = std::filesystem::exists(path, ec);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  auto failInit = [&](common::Error e) {
    if (damagedCode(db)) e.code = common::ErrorCode::DamagedIndex;
    sqlite3_close_v2(db);
    return common::wrap("init: ", e);
  };
  if (rc != SQLITE_OK) {
    common::Error e = sql::lastError(db);
    if ((rc & 0xff) == SQLITE_CANTOPEN) {
      if (std::string why = cannotWrite(path); !why.empty()) {
        e.message = why;
        e.code = common::ErrorCode::NoAccess;
      }
    }
    return failInit(e);
  }
  if (rc == SQLITE_OK && existed && foreignFile(path, db)) {
    sqlite3_close_v2(db);
    return common::fail("init: " + notAnIndex(path));
  }
  // A new index gives freed pages back on request (the merge that ends a
  // first run frees a tenth of the file). This can only be chosen before
  // the first table, and asked of an older index it would wait for a write
  // lock; an older index keeps its free pages for later writes. Without it
  // the index only keeps free pages longer.
  if (!existed) (void)sql::exec(db, "PRAGMA auto_vacuum=INCREMENTAL");
  if (auto s = sql::exec(db, kPragmas); !s) {
    common::Error e = s.error();
    if ((sqlite3_errcode(db) & 0xff) == SQLITE_READONLY || (sqlite3_errcode(db) & 0xff) == SQLITE_CANTOPEN) {
      if (std::string why = cannotWrite(path); !why.empty()) {
        e.message = why;
        e.code = common::ErrorCode::NoAccess;
      }
    }
    return failInit(e);
  }
  if (auto why = cutShort(path)) {
    sqlite3_close_v2(db);
    return std::unexpected(common::Error{"init: " + *why, common::ErrorCode::DamagedIndex});
  }
  if (auto s = prepareConnection(db); !s) return failInit(s.error());
  if (!schemaComplete(db)) {
    for (const char* stmt : kSchema) {
      if (auto s = sql::exec(db, stmt); !s) return failInit(s.error());
    }
    if (auto s = sql::exec(db, common::strfmt(kScannedSchema, kScannedKindsSql).c_str()); !s) {
      return failInit(s.error());
    }
    const std::string bigrams =
        common::strfmt(kBigramSchema, ftsFolded(db) ? "fold bigram" : "bigram");
    if (auto s = sql::exec(db, bigrams.c_str()); !s) {
      (void)sql::exec(db, "ROLLBACK");
      return failInit(s.error());
    }
    if (auto s = addRefold(db); !s) {
      (void)sql::exec(db, "ROLLBACK");
      return failInit(s.error());
    }
    if (auto s = sql::exec(db, kPinyinSchema); !s) {
      (void)sql::exec(db, "ROLLBACK");
      return failInit(s.error());
    }
  }
  if (auto s = probeFullText(db); !s) return failInit(s.error());
  // Searches and counts read on a connection of their own: in WAL mode they
  // see the last commit and never wait for a run's open transaction.
  sqlite3* reader = nullptr;
  rc = sqlite3_open_v2(path.c_str(), &reader, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) {
    if (auto s = sql::exec(reader, "PRAGMA busy_timeout=8000"); !s) rc = SQLITE_ERROR;
  }
  if (rc == SQLITE_OK) {
    if (auto s = prepareConnection(reader); !s) rc = SQLITE_ERROR;
  }
  if (rc != SQLITE_OK) {
    common::Error e = sql::lastError(reader);
    sqlite3_close_v2(reader);
    return failInit(e);
  }
  return std::unique_ptr<Database>(new Database(db, path, reader));
}

Result<std::string> MoveDamagedAside(const std::string& path, int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::string aside = path + ".damaged-" + stamp;
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(aside, ec); ++n) {
    aside = path + ".damaged-" + stamp + "-" + std::to_string(n);
  }
  std::filesystem::rename(path, aside, ec);
  if (ec) return common::fail("move aside: " + path + ": " + ec.message());
  // The journal files belong to the damaged file: they go with it, or a
  // new index would replay them.
  for (const char* suffix : {"-wal", "-shm"}) {
    if (!std::filesystem::exists(path + suffix, ec)) continue;
    std::filesystem::rename(path + suffix, aside + suffix, ec);
    if (ec) return common::fail("move aside: " + path + suffix + ": " + ec.message());
  }
  return aside;
}

Database::~Database() { (void)Close(); }

Status Database::Close() {
  // Each connection is closed once its current user lets it go; the two
  // locks are never held together.
  int readRc = SQLITE_OK;
  if (separateReader_) {
    std::lock_guard lock(readMu_);
    if (rdb_) {
      readStmts_.clear();
      readRc = sqlite3_close_v2(rdb_);
      rdb_ = nullptr;
    }
  }
  std::lock_guard lock(connMu_);
  if (!db_) return {};
  stmts_.clear();  // finalize before closing
  int rc = sqlite3_close_v2(db_);
  db_ = nullptr;
  if (rc == SQLITE_OK) rc = readRc;
  if (rc != SQLITE_OK) return common::fail(sqlite3_errstr(rc));
  return {};
}

Result<detail::Conn> Database::acquire() {
  std::unique_lock lock(connMu_);
  if (!db_) return common::fail(kClosed);
  sqlite3* db = db_;
  return detail::Conn(std::move(lock), db, stmts_);
}

Result<detail::Conn> Database::acquireRead() {
  if (!separateReader_) return acquire();
  std::unique_lock lock(readMu_);
  if (!rdb_) return common::fail(kClosed);
  sqlite3* db = rdb_;
  return detail::Conn(std::move(lock), db, readStmts_);
}

void Database::SetLogf(LogFn fn) {
  std::lock_guard lock(logMu_);
  logf_ = fn ? std::make_shared<const LogFn>(std::move(fn)) : nullptr;
}

void Database::logf(const char* fmt, ...) const {
  std::shared_ptr<const LogFn> fn;
  {
    std::lock_guard lock(logMu_);
    fn = logf_;
  }
  if (!fn) return;
  va_list ap;
  va_start(ap, fmt);
  std::string line = common::vstrfmt(fmt, ap);
  va_end(ap);
  (*fn)(line);
}

}  // namespace store
