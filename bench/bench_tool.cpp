// Measurements that need the project's own code: the straight-insert
// baseline of an index run, a bare stat walk, and search latencies.
//
//   bench_tool baseline DB ROOT     extract every candidate (untimed), then time
//                                   inserting the texts into a fresh index in
//                                   transactions of 200
//   bench_tool statwalk ROOT        time an lstat of every file under ROOT
//   bench_tool latency DB           median and 95th percentile per search mode (BENCH_FILTER=
//                                   date|size|both adds bounds every file passes), and
//                                   exact phrases against the plain phrase query
//                                   (BENCH_ONLY=MODE one mode, BENCH_SCOPE=name|content
//                                   one scope, BENCH_PER_QUERY=1 each query's median)
//   bench_tool shortterms DB        short CJK terms and regex literals through the
//                                   indexes, beside the scans they replace
//   bench_tool duringrun IDLE FRESH ROOT
//                                   searches on an idle index, then while a
//                                   full-speed run writes FRESH from ROOT
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "extract/text.h"
#include "platform/paths.h"
#include "store/indexing/index_run.h"
#include "store/sqlite.h"
#include "store/store.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

int baseline(const std::string& db, const std::string& root) {
  struct Doc {
    std::string path, name, ext, text;
  };
  std::vector<Doc> docs;
  size_t bytes = 0;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::string p = e.path().string();
    std::string ext = platform::extOf(p);
    if (!extract::isSupportedExt(ext)) continue;
    auto t = extract::Text(p);
    Doc d{p, e.path().filename().string(), ext, t ? *t : std::string()};
    bytes += d.text.size();
    docs.push_back(std::move(d));
  }
  fs::remove(db);
  // The store lays out the schema; the inserts go straight to SQLite on a
  // connection of their own, with the store's settings.
  auto st = store::Store::Open(db);
  if (!st) {
    std::fprintf(stderr, "%s\n", st.error().message.c_str());
    return 1;
  }
  (void)(*st)->Close();
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      !store::sql::exec(h, "PRAGMA synchronous=NORMAL; PRAGMA busy_timeout=8000;")) {
    std::fprintf(stderr, "%s\n", store::sql::lastError(h).message.c_str());
    sqlite3_close(h);
    return 1;
  }
  const auto t0 = Clock::now();
  for (size_t i = 0; i < docs.size(); i += 200) {
    (void)store::sql::exec(h, "BEGIN");
    auto ins = store::sql::Stmt::prepare(
        h, "INSERT INTO files(path, name, ext, mtime, size, content) VALUES(?,?,?,?,?,?)");
    auto fts = store::sql::Stmt::prepare(h, "INSERT INTO fts(rowid, name, content) VALUES(?,?,?)");
    for (size_t k = i; k < std::min(docs.size(), i + 200); ++k) {
      const Doc& d = docs[k];
      (void)ins->bind(1, d.path).bind(2, d.name).bind(3, d.ext).bind(4, int64_t{0})
          .bind(5, int64_t{0}).bind(6, d.text).run();
      ins->reset();
      (void)fts->bind(1, sqlite3_last_insert_rowid(h)).bind(2, d.name).bind(3, d.text).run();
      fts->reset();
    }
    ins = {};
    fts = {};
    (void)store::sql::exec(h, "COMMIT");
  }
  sqlite3_close(h);
  std::printf("baseline_files %zu\nbaseline_text_mb %.1f\nbaseline_insert_s %.3f\n", docs.size(),
              bytes / 1048576.0, since(t0));
  return 0;
}

int statwalk(const std::string& root) {
  const auto t0 = Clock::now();
  size_t n = 0;
  std::vector<std::string> stack{root};
  while (!stack.empty()) {
    std::string dir = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec)) {
      struct stat st {};
      if (lstat(e.path().c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        stack.push_back(e.path().string());
      } else {
        ++n;
      }
    }
  }
  std::printf("statwalk_files %zu\nstatwalk_s %.3f\n", n, since(t0));
  return 0;
}

int latency(const std::string& db) {
  auto st = store::Store::Open(db);
  if (!st) return 1;
  auto& s = **st;
  struct Mode {
    const char* name;
    const char* mode;  // as --mode of the command line
    std::vector<std::string> queries;
  };
  const std::vector<std::string> zh3{"收货人", "报价单", "供应商", "刹车片", "滤清器", "蓄电池"};
  const std::vector<std::string> zh2{"合同", "发票", "订单", "客户", "价格", "仓库"};
  const std::vector<std::string> en{"invoice", "quotation", "warehouse", "supplier", "payment",
                                    "headlight"};
  std::vector<Mode> modes{
      {"normal_3plus", "normal", zh3},
      {"normal_2char", "normal", zh2},
      {"exact", "exact", {"invoice", "收货人", "quotation", "报价单", "warehouse", "供应商"}},
      {"regex", "regex", {"invoice \\d{5}", "收货人.{0,4}价格", "(?i)WAREHOUSE", "报价单\\d",
                          "supplier|logistics", "刹车片 \\d+"}},
      {"fts", "fts", {"invoice OR quotation", "收货人 AND 报价单", "name : 合同", "warehouse NOT stock",
                      "\"budget approval\"", "supplier AND freight"}},
      {"semantic", "semantic", {"刹车", "发货单", "客户 价格", "invoice payment", "仓库 库存",
                                "报价"}},
      // Letters that spell words of the corpus's Chinese file names in
      // pinyin (initials and syllables): a build without pinyin search
      // answers them by the letters alone.
      {"pinyin", "normal", {"aq", "anquan", "sp", "shenpi", "ht", "hetong"}},
      // The same names found by their characters: what pinyin is measured against.
      {"pinyin_as_han", "normal", {"安全", "安全", "审批", "审批", "合同", "合同"}},
  };
  // Phrases as the files have them: two words with a blank between, and
  // runs of six Chinese characters. Exact mode (which also looks for them
  // wrapped across lines) against the plain phrase of the query syntax,
  // which is what exact mode ran before.
  std::vector<std::string> phrases;
  {
    sqlite3* h = nullptr;
    sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    // By path, not row id: two indexes of one tree, written in different
    // orders, are measured with the same phrases.
    auto rows = store::sql::Stmt::prepare(h, "SELECT content FROM files ORDER BY path");
    size_t latin = 0, zh = 0, row = 0;
    while (rows && rows->step().value_or(false) && (latin < 3 || zh < 3)) {
      if (row++ % 97 != 1) continue;
      const std::string text(rows->text(0));
      auto isWord = [](unsigned char c) { return std::isalpha(c) != 0; };
      for (size_t i = 0; latin < 3 && i + 1 < text.size(); ++i) {
        if (text[i] != ' ' || i < 4 || !isWord(text[i - 1]) || !isWord(text[i + 1])) continue;
        size_t a = i, b = i + 1;
        while (a > 0 && isWord(text[a - 1])) --a;
        while (b < text.size() && isWord(text[b])) ++b;
        if (i - a < 3 || b - i - 1 < 3) continue;
        phrases.push_back(text.substr(a, b - a));
        ++latin;
        break;
      }
      for (size_t i = 0; zh < 3 && i + 18 <= text.size(); ++i) {
        bool run = true;
        for (size_t k = 0; k < 18 && run; k += 3) {
          run = static_cast<unsigned char>(text[i + k]) >= 0xE4 &&
                static_cast<unsigned char>(text[i + k]) <= 0xE9;
        }
        if (!run) continue;
        phrases.push_back(text.substr(i, 18));
        ++zh;
        break;
      }
    }
    rows = {};
    sqlite3_close(h);
  }
  std::vector<std::string> quoted;
  for (const auto& p : phrases) quoted.push_back("\"" + p + "\"");
  modes.push_back({"exact_phrase", "exact", phrases});
  modes.push_back({"exact_phrase_baseline", "fts", quoted});

  // BENCH_PER_QUERY=1 also prints each query's median, to find which one moved.
  const bool perQuery = std::getenv("BENCH_PER_QUERY") != nullptr;
  // BENCH_ONLY=NAME measures that mode alone (for a profile of it).
  const char* only = std::getenv("BENCH_ONLY");
  for (auto& m : modes) {
    if (only && m.name != std::string(only)) continue;
    std::vector<double> ms;
    std::vector<std::vector<double>> byQuery(m.queries.size());
    size_t hits = 0;
    for (int round = 0; round < 5; ++round) {
      for (size_t k = 0; k < m.queries.size(); ++k) {
        store::SearchOpts o;
        o.Mode = store::ParseSearchMode(m.mode).value_or(store::SearchMode::Normal);
        o.Limit = 500;
        // BENCH_SCOPE=name|content limits every mode to that scope.
        if (const char* scope = std::getenv("BENCH_SCOPE")) {
          o.Scope = store::ParseSearchScope(scope).value_or(store::SearchScope::All);
        }
        // BENCH_FILTER=date|size|both adds bounds that every file of a
        // freshly made corpus passes: what the conditions cost on their own.
        if (const char* f = std::getenv("BENCH_FILTER")) {
          const std::string which = f;
          if (which == "date" || which == "both") {
            o.ModifiedFrom = static_cast<int64_t>(std::time(nullptr)) - 400 * 86400;
          }
          if (which == "size" || which == "both") {
            o.MinSize = 1;
            o.MaxSize = int64_t{1} << 40;
          }
        }
        const auto t0 = Clock::now();
        auto r = s.Search(m.queries[k], o);
        ms.push_back(since(t0) * 1000);
        byQuery[k].push_back(ms.back());
        if (r) hits += r->size();
      }
    }
    for (size_t k = 0; perQuery && k < m.queries.size(); ++k) {
      std::sort(byQuery[k].begin(), byQuery[k].end());
      std::printf("query_%s_ms %.1f %s\n", m.name, byQuery[k][2], m.queries[k].c_str());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("latency_%s_median_ms %.1f\nlatency_%s_p95_ms %.1f\nlatency_%s_avg_hits %.0f\n",
                m.name, ms[ms.size() / 2], m.name, ms[ms.size() * 95 / 100], m.name,
                double(hits) / ms.size());
  }
  return 0;
}

// Median milliseconds of q searched rounds times.
double medianMs(store::Store& s, const std::string& q, const store::SearchOpts& o, int rounds,
                size_t* hits = nullptr) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = Clock::now();
    auto r = s.Search(q, o);
    ms.push_back(since(t0) * 1000);
    if (hits && r) *hits = r->size();
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// Short CJK terms through the side index against the substring scan of
// the same store (the side index marked incomplete for the baseline), and
// regular expressions narrowed by their literals against one with none.
int shortterms(const std::string& db) {
  auto st = store::Store::Open(db);
  if (!st) return 1;
  auto& s = **st;
  if (auto f = s.FillBigrams(); !f) return 1;
  struct Q {
    const char* label;
    std::string query;
    store::SearchMode mode;
  };
  const std::vector<Q> qs{
      {"zh2_common", "合同", store::SearchMode::Normal},
      {"zh2_list", "预算", store::SearchMode::Normal},
      {"zh2_absent", "鑫淼", store::SearchMode::Normal},
      {"zh1_common", "合", store::SearchMode::Normal},
      {"zh4_ref", "收货人员", store::SearchMode::Normal},
      {"zh3_ref", "收货人", store::SearchMode::Normal},
      {"regex_literal", "(?i)quotation", store::SearchMode::Regex},
      {"regex_code", "invoice \\d{5}", store::SearchMode::Regex},
      {"regex_scan_ref", "[0-9]{40}", store::SearchMode::Regex},
  };
  for (const char* phase : {"indexed", "scan"}) {
    if (std::string(phase) == "scan") {
      (void)s.ExecForTesting("UPDATE bigram_fill SET upto=0");
    }
    for (const auto& q : qs) {
      store::SearchOpts o;
      o.Mode = q.mode;
      o.Limit = 500;
      o.WithContent = false;
      size_t hits = 0;
      const double ms = medianMs(s, q.query, o, 7, &hits);
      std::printf("%s_%s_median_ms %.1f hits %zu\n", phase, q.label, ms, hits);
    }
  }
  (void)s.ExecForTesting("UPDATE bigram_fill SET upto=9223372036854775807");
  return 0;
}

// The same searches on an idle index and while a full-speed run writes a
// fresh one from ROOT on another thread, through the store's API.
int duringrun(const std::string& idleDb, const std::string& freshDb, const std::string& root) {
  const std::vector<std::string> queries{"invoice", "合同", "收货人", "warehouse"};
  store::SearchOpts o;
  o.Limit = 500;
  o.WithContent = false;
  auto idle = store::Store::Open(idleDb);
  if (!idle) return 1;
  std::vector<double> idleMs;
  for (int i = 0; i < 5; ++i) {
    for (const auto& q : queries) idleMs.push_back(medianMs(**idle, q, o, 1));
  }
  (void)(*idle)->Close();
  fs::remove(freshDb);
  fs::remove(freshDb + "-wal");
  fs::remove(freshDb + "-shm");
  auto fresh = store::Store::Open(freshDb);
  if (!fresh) return 1;
  std::atomic<bool> done{false};
  std::thread run([&] {
    store::IndexOptions opts;
    opts.Roots = {root};
    opts.FullSpeed = true;
    (*fresh)->IndexRoots(opts);
    done = true;
  });
  std::vector<double> runMs;
  while (!done.load()) {
    for (const auto& q : queries) runMs.push_back(medianMs(**fresh, q, o, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  run.join();
  std::sort(idleMs.begin(), idleMs.end());
  std::sort(runMs.begin(), runMs.end());
  if (runMs.empty()) runMs.push_back(0);
  const double a = idleMs[idleMs.size() / 2], b = runMs[runMs.size() / 2];
  std::printf("during_run_searches %zu\nidle_median_ms %.1f\nduring_run_median_ms %.1f\n"
              "during_run_p95_ms %.1f\nduring_run_vs_idle %.2f\n",
              runMs.size(), a, b, runMs[runMs.size() * 95 / 100], a > 0 ? b / a : 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() == 3 && a[0] == "baseline") return baseline(a[1], a[2]);
  if (a.size() == 2 && a[0] == "statwalk") return statwalk(a[1]);
  if (a.size() == 2 && a[0] == "latency") return latency(a[1]);
  if (a.size() == 2 && a[0] == "shortterms") return shortterms(a[1]);
  if (a.size() == 4 && a[0] == "duringrun") return duringrun(a[1], a[2], a[3]);
  std::fprintf(stderr,
               "usage: bench_tool baseline DB ROOT | statwalk ROOT | latency DB | shortterms DB |"
               " duringrun IDLE_DB FRESH_DB ROOT\n");
  return 2;
}
