#include "store/indexing/recognition.h"

#include <vector>

#include "common/strfmt.h"
#include "platform/dir_listing.h"
#include "platform/isolated.h"
#include "store/sqlite.h"
#include "store/writer.h"

namespace store {

using common::Result;

namespace {

// Rows of the kinds recognition looks at that it has not settled as they
// are now, in the order they were indexed. They are read through the
// partial index of those kinds (files_scanned); ordered by "+f.id", as SQLite
// would otherwise walk the whole table in id order to spare a sort.
std::string pendingSql(const char* what) {
  return common::strfmt(
      "SELECT %s FROM files f LEFT JOIN recognised r ON r.path = f.path WHERE f.ext IN %s "
      "AND (r.path IS NULL OR r.mtime <> f.mtime OR r.size <> f.size)",
      what, kScannedKindsSql);
}

struct Pending {
  std::string path;
  int64_t mtime, size;
  bool pdf;
};

// PDFs whose indexed text holds as many pages as the document has have no
// scanned page: they are settled without reading them again, which would
// cost a text-only run as much as reading its PDFs a second time. Marks
// them in list; the page counts come a few hundred files to a child.
constexpr size_t kCountBatch = 256;

Result<std::vector<bool>> withTextOnEveryPage(Database& db, const std::vector<Pending>& list) {
  std::vector<bool> done(list.size(), false);
  std::vector<size_t> at;
  std::vector<std::string> paths;
  std::vector<size_t> textPages;
  auto flush = [&] {
    const std::vector<int> counts = extract::pdfPageCounts(paths);
    for (size_t k = 0; k < paths.size() && k < counts.size(); ++k) {
      if (counts[k] >= 1 && static_cast<size_t>(counts[k]) <= textPages[k]) done[at[k]] = true;
    }
    at.clear();
    paths.clear();
    textPages.clear();
  };
  for (size_t i = 0; i < list.size(); ++i) {
    if (!list[i].pdf) continue;
    size_t pages = 0;
    {
      auto c = db.acquireRead();
      if (!c) return std::unexpected(c.error());
      auto s = sql::forEachRow(c->db(), "SELECT content FROM files WHERE path = ?", {list[i].path},
                               [&](const sql::Stmt& r) {
                                 pages = extract::textPagesIn(r.text(0));
                                 return false;
                               });
      if (!s) return std::unexpected(s.error());
    }
    if (pages == 0) continue;
    at.push_back(i);
    paths.push_back(list[i].path);
    textPages.push_back(pages);
    if (paths.size() == kCountBatch) flush();
  }
  if (!paths.empty()) flush();
  return done;
}

// Records the file as settled, and writes its recognised text, in one
// transaction; unless the row changed since it was listed (a run read the
// file anew), when the next turn of the lane sees it again.
common::Status settle(Database& db, const Pending& p, const Result<extract::Recognised>& r) {
  auto w = Writer::Begin(db);
  if (!w) return std::unexpected(w.error());
  auto same = w->conn().prepared("SELECT 1 FROM files WHERE path = ? AND mtime = ? AND size = ?");
  if (!same) return std::unexpected(same.error());
  sql::Using st(**same);
  st->bind(1, p.path).bind(2, p.mtime).bind(3, p.size);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return {};
  int64_t pages = r ? r->recognised : -1;
  if (r && r->recognised > 0) {
    if (auto s = w->Upsert(p.path, r->text, p.mtime, p.size); !s) return s;
  }
  auto mark = w->conn().prepared("INSERT OR REPLACE INTO recognised(path, mtime, size, pages) VALUES(?, ?, ?, ?)");
  if (!mark) return std::unexpected(mark.error());
  sql::Using m(**mark);
  if (auto s = m->bind(1, p.path).bind(2, p.mtime).bind(3, p.size).bind(4, pages).run(); !s) return s;
  return w->Commit();
}

}  // namespace

Result<int64_t> PendingRecognition(Database& db) {
  auto c = db.acquireRead();
  if (!c) return std::unexpected(c.error());
  int64_t n = 0;
  auto s = sql::forEachRow(c->db(), pendingSql("COUNT(*)"), {}, [&](const sql::Stmt& r) {
    n = r.int64(0);
    return false;
  });
  if (!s) return common::wrap("recognition: ", s.error());
  return n;
}

Result<RecognitionTally> RecognisePending(Database& db, const RecognitionHooks& hooks) {
  std::vector<Pending> list;
  {
    auto c = db.acquireRead();
    if (!c) return std::unexpected(c.error());
    auto s = sql::forEachRow(c->db(), pendingSql("f.path, f.mtime, f.size, f.ext") + " ORDER BY +f.id", {},
                             [&](const sql::Stmt& r) {
                               list.push_back({std::string(r.text(0)), r.int64(1), r.int64(2), r.text(3) == ".pdf"});
                               return true;
                             });
    if (!s) return common::wrap("recognition: ", s.error());
  }
  auto stopped = [&] { return hooks.stop && hooks.stop->load(); };
  const extract::OcrGate gate = [&] { return stopped() || (hooks.gate && hooks.gate()); };
  const int64_t total = static_cast<int64_t>(list.size());
  if (hooks.progress) hooks.progress(0, total, {});
  RecognitionTally tally;
  platform::StopScope scope(hooks.stop);
  auto textOnly = withTextOnEveryPage(db, list);
  if (!textOnly) return common::wrap("recognition: ", textOnly.error());
  for (size_t i = 0; i < list.size(); ++i) {
    const Pending& p = list[i];
    if (gate()) return tally;
    // A file changed since the run read it is read anew by the next run
    // first; recognising it now would be undone.
    const auto st = platform::statEntry(p.path);
    if (st && st->mtime == p.mtime && st->size == p.size && (*textOnly)[i]) {
      if (auto s = settle(db, p, extract::Recognised{}); !s) return common::wrap("recognition: ", s.error());
    } else if (st && st->mtime == p.mtime && st->size == p.size) {
      auto r = hooks.recognise ? hooks.recognise(p.path, gate) : extract::recogniseFile(p.path, gate);
      if (!r && (r.error().message == "stopped" || stopped())) return tally;
      // Without the engine no file can be recognised: the lane ends, and
      // the files wait for an engine.
      if (!r && r.error().message.starts_with("ocr engine:")) return common::wrap("recognition: ", r.error());
      if (r) {
        for (const auto& why : r->skipped) db.logf("图像识别跳过：%s（%s）", p.path.c_str(), why.c_str());
        tally.pages += r->recognised;
      } else {
        db.logf("图像识别失败：%s（%s）", p.path.c_str(), r.error().message.c_str());
        ++tally.failed;
      }
      if (auto s = settle(db, p, r); !s) return common::wrap("recognition: ", s.error());
    }
    ++tally.files;
    if (hooks.progress) hooks.progress(tally.files, total, p.path);
  }
  tally.complete = true;
  return tally;
}

Result<bool> HoldsRecognisedText(Database& db, int64_t id) {
  auto c = db.acquireRead();
  if (!c) return std::unexpected(c.error());
  bool holds = false;
  auto s = sql::forEachRow(c->db(),
                           "SELECT 1 FROM files f JOIN recognised r ON r.path = f.path AND r.mtime = f.mtime "
                           "AND r.size = f.size WHERE f.id = ? AND r.pages > 0",
                           {id}, [&](const sql::Stmt&) {
                             holds = true;
                             return false;
                           });
  if (!s) return common::wrap("recognition: ", s.error());
  return holds;
}

}  // namespace store
