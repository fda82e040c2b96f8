// The store's row statements: one file in, one file out, keeping the
// external-content full-text tables (fts, bigrams) in step by hand.
#include <vector>

#include "common/pinyin.h"
#include "extract/formats.h"
#include "platform/paths.h"
#include "store/rows.h"
#include "store/semantic.h"

namespace store::detail {

using common::Result;
using common::Status;

namespace {

// Runs one cached statement with the given binder.
template <class Bind>
Status runPrepared(Conn& c, const char* q, Bind&& bind) {
  auto st = c.prepared(q);
  if (!st) return std::unexpected(st.error());
  sql::Using use(**st);
  bind(*use);
  return use->run();
}

Status insertFTS(Conn& c, int64_t id, std::string_view name,
                 std::string_view content) {
  return runPrepared(c, "INSERT INTO fts(rowid, name, content) VALUES(?,?,?)",
                     [&](sql::Stmt& st) { st.bind(1, id).bind(2, name).bind(3, content); });
}

// FTS5's 'delete' command takes out the terms of the text it is handed, not of a row it looks up.
// Name and content must be exactly what was indexed under this id, or stale terms stay behind and
// the index no longer matches its rows. The other full-text deletes here rest on the same rule.
Status deleteFTS(Conn& c, int64_t id, std::string_view name,
                 std::string_view content) {
  return runPrepared(c, "INSERT INTO fts(fts, rowid, name, content) VALUES('delete',?,?,?)",
                     [&](sql::Stmt& st) { st.bind(1, id).bind(2, name).bind(3, content); });
}

// The one row of a filling's progress table (query selects it), or
// absent when the table has none.
common::Result<int64_t> upTo(Conn& c, const char* query, int64_t absent) {
  // No row is a normal state, not an error: the caller picks the value that stands for it, 0 for a
  // filling not begun and kRefoldComplete for an index with nothing to refold.
  auto st = c.prepared(query);
  if (!st) return std::unexpected(st.error());
  sql::Using use(**st);
  auto row = use->step();
  if (!row) return std::unexpected(row.error());
  return *row ? use->int64(0) : absent;
}

// The side index covers the rows up to this id (all, once complete).
common::Result<int64_t> bigramsUpTo(Conn& c) { return upTo(c, "SELECT upto FROM bigram_fill", 0); }

Status insertBigrams(Conn& c, int64_t id, std::string_view name, std::string_view content) {
  return runPrepared(c, "INSERT INTO bigrams(rowid, name, content) VALUES(?,?,?)",
                     [&](sql::Stmt& st) { st.bind(1, id).bind(2, name).bind(3, content); });
}

Status deleteBigrams(Conn& c, int64_t id, std::string_view name, std::string_view content) {
  return runPrepared(c,
                     "INSERT INTO bigrams(bigrams, rowid, name, content) VALUES('delete',?,?,?)",
                     [&](sql::Stmt& st) { st.bind(1, id).bind(2, name).bind(3, content); });
}

// The folded tables being built beside the plain ones of an index made
// before folding cover the rows up to this id; kRefoldComplete once the
// index folds (then they are the main tables and nothing is kept twice).
common::Result<int64_t> refoldUpTo(Conn& c) {
  return upTo(c, "SELECT upto FROM refold", kRefoldComplete);
}

Status insertFolded(Conn& c, int64_t id, std::string_view name, std::string_view content) {
  if (auto s = runPrepared(c, "INSERT INTO fts_folded(rowid, name, content) VALUES(?,?,?)",
                           [&](sql::Stmt& st) { st.bind(1, id).bind(2, name).bind(3, content); });
      !s) {
    return s;
  }
  return runPrepared(c, "INSERT INTO bigrams_folded(rowid, name, content) VALUES(?,?,?)",
                     [&](sql::Stmt& st) { st.bind(1, id).bind(2, name).bind(3, content); });
}

Status deleteFolded(Conn& c, int64_t id, std::string_view name, std::string_view content) {
  if (auto s = runPrepared(
          c, "INSERT INTO fts_folded(fts_folded, rowid, name, content) VALUES('delete',?,?,?)",
          [&](sql::Stmt& st) { st.bind(1, id).bind(2, name).bind(3, content); });
      !s) {
    return s;
  }
  return runPrepared(
      c, "INSERT INTO bigrams_folded(bigrams_folded, rowid, name, content) VALUES('delete',?,?,?)",
      [&](sql::Stmt& st) { st.bind(1, id).bind(2, name).bind(3, content); });
}

// The pinyin of a new row's name, when it has any.
Status storeNamePinyin(Conn& c, int64_t id, std::string_view name) {
  // A name without pinyin gets no row in either table; deleteNamePinyin takes a missing row as
  // nothing to do.
  const std::string key = common::pinyinKey(name);
  if (key.empty()) return {};
  const std::string spellings = common::pinyinSpellings(key);
  if (auto s = runPrepared(c, "INSERT INTO name_pinyin(file_id, key, spellings) VALUES(?,?,?)",
                           [&](sql::Stmt& st) { st.bind(1, id).bind(2, key).bind(3, spellings); });
      !s) {
    return s;
  }
  return runPrepared(c, "INSERT INTO name_pinyin_fts(rowid, spellings) VALUES(?,?)",
                     [&](sql::Stmt& st) { st.bind(1, id).bind(2, spellings); });
}

Status deleteNamePinyin(Conn& c, int64_t id) {
  // The spellings are read back rather than worked out from the name, since the full-text delete
  // needs the very text that was stored.
  std::string spellings;
  bool found = false;
  auto read = sql::forEachRow(c.db(), "SELECT spellings FROM name_pinyin WHERE file_id=?", {id},
                              [&](const sql::Stmt& r) {
                                spellings = r.text(0);
                                found = true;
                                return false;
                              });
  if (!read) return read;
  if (!found) return {};
  if (auto s = runPrepared(
          c, "INSERT INTO name_pinyin_fts(name_pinyin_fts, rowid, spellings) VALUES('delete',?,?)",
          [&](sql::Stmt& st) { st.bind(1, id).bind(2, spellings); });
      !s) {
    return s;
  }
  return runPrepared(c, "DELETE FROM name_pinyin WHERE file_id=?", [&](sql::Stmt& st) { st.bind(1, id); });
}

}  // namespace

void readFileMeta(const sql::Stmt& row, FileMeta& m) {
  // Columns are read by position: the query must select id, path, name, ext, mtime and size in
  // this order.
  m.ID = row.int64(0);
  m.Path = row.text(1);
  m.Name = row.text(2);
  m.Ext = row.text(3);
  m.Mtime = row.int64(4);
  m.Size = row.int64(5);
}

Status storeVecBlob(Conn& c, int64_t id, const std::string& blob) {
  return runPrepared(c,
                     "INSERT INTO vecs(file_id, vec) VALUES(?,?)\n"
                     "\t\tON CONFLICT(file_id) DO UPDATE SET vec=excluded.vec",
                     [&](sql::Stmt& st) { st.bind(1, id).bindBlob(2, blob); });
}

// Writes the files row first, then brings the derived tables in step: old terms out, new terms in,
// vectors last. The steps are separate statements and no transaction is opened here, so undoing
// the earlier ones after a failure is left to the caller. changed turns true once the files row is
// written, even if a later step fails.
Status upsertFile(Conn& c, const std::string& path, std::string_view content, int64_t mtime,
                  int64_t size, const std::string* vecBlob, bool& changed) {
  sqlite3* db = c.db();
  const std::string_view name = platform::baseName(path);
  const std::string ext = extract::formatExt(name);
  changed = false;

  auto upto = bigramsUpTo(c);
  if (!upto) return std::unexpected(upto.error());
  auto refolded = refoldUpTo(c);
  if (!refolded) return std::unexpected(refolded.error());
  int64_t id = 0;
  std::string oldName, oldContent;
  bool found = false;
  {
    auto sel = c.prepared("SELECT id, name, content FROM files WHERE path=?");
    if (!sel) return std::unexpected(sel.error());
    sql::Using use(**sel);
    use->bind(1, path);
    auto row = use->step();
    if (!row) return std::unexpected(row.error());
    if (*row) {
      found = true;
      id = use->int64(0);
      // Copied now because the UPDATE overwrites both columns, and the full-text deletes below
      // need the old text.
      oldName = use->text(1);
      oldContent = use->text(2);
    }
  }
  // The row in one statement: all of it changes or nothing does.
  auto wrote = runPrepared(
      c,
      found ? "UPDATE files SET name=?, ext=?, mtime=?, size=?, content=? WHERE id=?"
            : "INSERT INTO files(name, ext, mtime, size, content, path) VALUES(?,?,?,?,?,?)",
      [&](sql::Stmt& st) {
        // Both statements list the same five columns first, so only the sixth parameter differs:
        // the id to update or the path of a new row.
        st.bind(1, name).bind(2, ext).bind(3, mtime).bind(4, size).bind(5, content);
        if (found) {
          st.bind(6, id);
        } else {
          st.bind(6, path);
        }
      });
  if (!wrote) return wrote;
  changed = true;
  if (!found) {
    // Read before anything else is inserted, as the pinyin and full-text inserts below can change
    // the connection's last rowid.
    id = sqlite3_last_insert_rowid(db);
    // The name comes with the path: only a new row has a new one.
    if (auto s = storeNamePinyin(c, id, name); !s) return s;
  } else {
    // The full-text tables take the old text as given: the row has the new one.
    if (auto s = deleteFTS(c, id, oldName, oldContent); !s) return s;
    // With the mark at 500, row 300 is in the side index, so its old terms go and the new ones are
    // added below. Row 700 is not there yet: deleting it would take out terms that were never
    // added, and adding it now would make the filling insert it twice.
    if (id <= *upto) {
      if (auto s = deleteBigrams(c, id, oldName, oldContent); !s) return s;
    }
    // The id test alone is not enough: at kRefoldComplete no table is called fts_folded any more,
    // and a statement on it would fail.
    if (id <= *refolded && *refolded != kRefoldComplete) {
      if (auto s = deleteFolded(c, id, oldName, oldContent); !s) return s;
    }
  }
  if (auto s = insertFTS(c, id, name, content); !s) return s;
  // Rows above the covered ids are added by the filling, in id order.
  if (id <= *upto) {
    if (auto s = insertBigrams(c, id, name, content); !s) return s;
  }
  if (id <= *refolded && *refolded != kRefoldComplete) {
    if (auto s = insertFolded(c, id, name, content); !s) return s;
  }
  // Only a null vecBlob has the vectors made here; a string passed in, even an empty one, is
  // stored as it is.
  return storeVecBlob(c, id, vecBlob ? *vecBlob : encodeVecs(fileVectors(name, content)));
}

// Only the ID of m is used: name and content come from the stored row, because the full-text
// deletes must match what was indexed. An id with no row is an error, and changed then stays
// false.
Status deleteFile(Conn& c, const FileMeta& m, bool& changed) {
  changed = false;
  std::string name, content;
  {
    auto sel = c.prepared("SELECT name, content FROM files WHERE id=?");
    if (!sel) return std::unexpected(sel.error());
    sql::Using use(**sel);
    use->bind(1, m.ID);
    auto row = use->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return common::fail("sql: no rows in result set");
    name = use->text(0);
    content = use->text(1);
  }
  auto byId = [&](const char* q) {
    return runPrepared(c, q, [&](sql::Stmt& st) { st.bind(1, m.ID); });
  };
  auto upto = bigramsUpTo(c);
  if (!upto) return std::unexpected(upto.error());
  auto refolded = refoldUpTo(c);
  if (!refolded) return std::unexpected(refolded.error());
  if (auto s = byId("DELETE FROM files WHERE id=?"); !s) return s;
  changed = true;
  if (m.ID <= *upto) {
    if (auto s = deleteBigrams(c, m.ID, name, content); !s) return s;
  }
  if (m.ID <= *refolded && *refolded != kRefoldComplete) {
    if (auto s = deleteFolded(c, m.ID, name, content); !s) return s;
  }
  if (auto s = deleteFTS(c, m.ID, name, content); !s) return s;
  if (auto s = deleteNamePinyin(c, m.ID); !s) return s;
  return byId("DELETE FROM vecs WHERE file_id=?");
}

// Adds the next rows to the side index in id order and returns how many; 0 means it is complete.
// With 120 rows and batches of 50, the calls return 50, 50, 20 and 0, and only the last, empty one
// sets the mark to kBigramsComplete. rows must be above 0: LIMIT 0 finds nothing, which would look
// like the end.
Result<int64_t> fillBigramsBatch(Conn& c, int64_t rows) {
  auto upto = bigramsUpTo(c);
  if (!upto) return std::unexpected(upto.error());
  if (*upto == kBigramsComplete) return 0;
  int64_t last = 0, count = 0;
  // The inner select is needed because LIMIT applies to result rows: put beside count(*), it would
  // cap the single result row, not the ids counted.
  auto top = sql::forEachRow(c.db(),
                             "SELECT count(*), max(id) FROM (SELECT id FROM files WHERE id > ? "
                             "ORDER BY id LIMIT ?)",
                             {*upto, rows}, [&](const sql::Stmt& r) {
                               count = r.int64(0);
                               last = r.int64(1);  // 0 for NULL: nothing left
                               return false;
                             });
  if (!top) return std::unexpected(top.error());
  if (last > *upto) {
    if (auto s = runPrepared(c,
                             "INSERT INTO bigrams(rowid, name, content) "
                             "SELECT id, name, content FROM files WHERE id > ? AND id <= ?",
                             [&](sql::Stmt& st) { st.bind(1, *upto).bind(2, last); });
        !s) {
      return std::unexpected(s.error());
    }
  }
  const bool done = count == 0;
  if (auto s = runPrepared(c, "UPDATE bigram_fill SET upto=?",
                           [&](sql::Stmt& st) { st.bind(1, done ? kBigramsComplete : last); });
      !s) {
    return std::unexpected(s.error());
  }
  return count;
}

// A result of 0 does not by itself mean the refold is over: after the last row is copied,
// refoldBatch must still be called once more to swap the tables.
Result<int64_t> refoldRemaining(Conn& c) {
  auto upto = refoldUpTo(c);
  if (!upto) return std::unexpected(upto.error());
  if (*upto == kRefoldComplete) return 0;
  int64_t n = 0;
  auto s = sql::forEachRow(c.db(), "SELECT count(*) FROM files WHERE id > ?", {*upto},
                           [&](const sql::Stmt& r) {
                             n = r.int64(0);
                             return false;
                           });
  if (!s) return std::unexpected(s.error());
  return n;
}

// Copies the next rows into the folded tables and moves the mark to the last id; the call that
// finds no rows left swaps the tables instead and returns 0. rows must be above 0 here too, since
// an empty batch is taken as the end and would drop the plain tables before the folded ones are
// full.
Result<int64_t> refoldBatch(Conn& c, int64_t rows) {
  auto upto = refoldUpTo(c);
  if (!upto) return std::unexpected(upto.error());
  if (*upto == kRefoldComplete) return 0;
  struct Row {
    int64_t id;
    std::string name, content;
  };
  // Gathered first, with the text copied, so that the writes below start after the select has
  // ended.
  std::vector<Row> batch;
  auto read = sql::forEachRow(c.db(),
                              "SELECT id, name, content FROM files WHERE id > ? ORDER BY id LIMIT ?",
                              {*upto, rows}, [&](const sql::Stmt& r) {
                                batch.push_back({r.int64(0), std::string(r.text(1)),
                                                 std::string(r.text(2))});
                                return true;
                              });
  if (!read) return std::unexpected(read.error());
  for (const auto& r : batch) {
    if (auto s = insertFolded(c, r.id, r.name, r.content); !s) return std::unexpected(s.error());
    // The meaning vectors fold too: made again from the same text.
    if (auto s = storeVecBlob(c, r.id, encodeVecs(fileVectors(r.name, r.content))); !s) {
      return std::unexpected(s.error());
    }
  }
  if (!batch.empty()) {
    // Moved only after the whole batch is in both folded tables: upsertFile and deleteFile go by
    // this mark when they choose whether to touch them.
    if (auto s = runPrepared(c, "UPDATE refold SET upto=?",
                             [&](sql::Stmt& st) { st.bind(1, batch.back().id); });
        !s) {
      return std::unexpected(s.error());
    }
    return static_cast<int64_t>(batch.size());
  }
  // Every row is in the folded tables: they take the plain ones' places.
  // The folded side index is complete, whatever the plain one covered.
  if (auto s = sql::exec(c.db(),
                         "DROP TABLE fts; DROP TABLE bigrams;"
                         "ALTER TABLE fts_folded RENAME TO fts;"
                         "ALTER TABLE bigrams_folded RENAME TO bigrams;");
      !s) {
    return std::unexpected(s.error());
  }
  // With a lower mark left over, fillBigramsBatch would insert rows that the renamed table already
  // holds, and edits to rows above the mark would leave old terms in it.
  if (auto s = runPrepared(c, "UPDATE bigram_fill SET upto=?",
                           [&](sql::Stmt& st) { st.bind(1, kBigramsComplete); });
      !s) {
    return std::unexpected(s.error());
  }
  // From here on upsertFile and deleteFile stop writing to the folded names, which no longer
  // exist.
  if (auto s = runPrepared(c, "UPDATE refold SET upto=?",
                           [&](sql::Stmt& st) { st.bind(1, kRefoldComplete); });
      !s) {
    return std::unexpected(s.error());
  }
  return 0;
}

// Works in batches like fillBigramsBatch, an empty one marking the end, but this mark does not
// hold back other writers: upsertFile stores pinyin for a new row whatever the mark says. So each
// row here is deleted and stored again, which also gives the same result when a batch is repeated.
Result<int64_t> fillPinyinBatch(Conn& c, int64_t rows) {
  auto filled = upTo(c, "SELECT upto FROM name_pinyin_fill", 0);
  if (!filled) return std::unexpected(filled.error());
  const int64_t upto = *filled;
  if (upto == kPinyinComplete) return 0;
  int64_t last = upto, count = 0;
  std::vector<std::pair<int64_t, std::string>> names;
  auto read = sql::forEachRow(c.db(), "SELECT id, name FROM files WHERE id > ? ORDER BY id LIMIT ?",
                              {upto, rows}, [&](const sql::Stmt& r) {
                                last = r.int64(0);
                                ++count;
                                names.emplace_back(last, std::string(r.text(1)));
                                return true;
                              });
  if (!read) return std::unexpected(read.error());
  for (const auto& [id, name] : names) {
    // A row written since the table came holds its pinyin already.
    if (auto s = deleteNamePinyin(c, id); !s) return std::unexpected(s.error());
    if (auto s = storeNamePinyin(c, id, name); !s) return std::unexpected(s.error());
  }
  // last is the highest id read, as the rows came in id order; an empty batch writes
  // kPinyinComplete instead.
  if (auto s = runPrepared(c, "UPDATE name_pinyin_fill SET upto=?",
                           [&](sql::Stmt& st) { st.bind(1, count == 0 ? kPinyinComplete : last); });
      !s) {
    return std::unexpected(s.error());
  }
  return count;
}

// Tells the tokenizer from the stored CREATE statement of fts. Once refoldBatch has renamed
// fts_folded to fts, this finds the folded table's definition; until then it sees the plain one.
// With no fts table the answer is false.
Result<bool> indexFolded(Conn& c) {
  bool folded = false;
  auto s = sql::forEachRow(c.db(), "SELECT sql FROM sqlite_master WHERE name='fts'", {},
                           [&](const sql::Stmt& r) {
                             folded = r.text(0).find("'fold trigram'") != std::string_view::npos;
                             return false;
                           });
  if (!s) return std::unexpected(s.error());
  return folded;
}

Result<bool> bigramsComplete(Conn& c) {
  // An index opened read-only may predate the side index.
  bool exists = false;
  auto s = sql::forEachRow(c.db(),
                           "SELECT 1 FROM sqlite_master WHERE type='table' AND name='bigram_fill'",
                           {}, [&](const sql::Stmt&) {
                             exists = true;
                             return false;
                           });
  if (!s) return std::unexpected(s.error());
  // Asked first because a select on a missing table is an error, while here it just means not
  // complete.
  if (!exists) return false;
  bool complete = false;
  s = sql::forEachRow(c.db(), "SELECT upto FROM bigram_fill", {}, [&](const sql::Stmt& r) {
    complete = r.int64(0) == kBigramsComplete;
    return false;
  });
  if (!s) return std::unexpected(s.error());
  return complete;
}

}  // namespace store::detail
