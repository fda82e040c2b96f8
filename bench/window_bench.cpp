// The window's search against the command line's, and what a result list
// holds in memory. Each measurement runs in a process of its own.
//
//   window_bench prepare DB BIG SMALL  an index of BIG files of about 1 MB and
//                                      SMALL files of a few hundred bytes; the
//                                      BIG ones and every 150th SMALL one hold
//                                      季度盘点. Only the first 2 000 characters of
//                                      a big text go into the full-text index
//                                      (its hits carry the whole text all the
//                                      same), which keeps preparing fast.
//   window_bench window DATADIR QUERY  the real window, offscreen: types QUERY,
//                                      searches, previews the first hit; prints
//                                      the status line's seconds and peak kB
//   window_bench carried DATADIR QUERY the list as the window kept it before:
//                                      every hit with its whole text in the
//                                      result model, the first previewed from it
#include <sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/app_context.h"
#include "app/preview/preview_pane.h"
#include "app/runs/search_controller.h"
#include "app/runs/store_handle.h"
#include "app/startup.h"
#include "app/window/result_model.h"
#include "app/window/result_view.h"
#include "store/store.h"
#include "store/search/topup.h"

namespace {

long peakKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

std::string text(size_t seed, size_t bytes) {
  static const char* const kWords[] = {"合同", "发票", "订单", "客户", "价格", "仓库", "采购",
                                       "销售", "财务", "报表", "会议", "项目", "预算", "付款",
                                       "库存", "物流", "金额", "日期", "部门", "数据"};
  std::string out;
  out.reserve(bytes + 32);
  for (size_t i = 0; out.size() < bytes; ++i) {
    out += kWords[(seed * 7 + i * 13 + i / 17) % 20];
    if (i % 9 == 8) out += std::to_string(seed + i) + "，";
    if (i % 97 == 96) out += "\n";
  }
  return out;
}

int prepare(const std::string& db, int big, int small) {
  {
    auto st = store::Store::Open(db);  // the schema
    if (!st) return std::fprintf(stderr, "%s\n", st.error().message.c_str()), 1;
  }
  sqlite3* h = nullptr;
  if (sqlite3_open(db.c_str(), &h) != SQLITE_OK) return 1;
  sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* f = nullptr;
  sqlite3_stmt* t = nullptr;
  sqlite3_prepare_v2(h, "INSERT INTO files(id,path,name,ext,mtime,size,content) VALUES(?,?,?,?,?,?,?)",
                     -1, &f, nullptr);
  sqlite3_prepare_v2(h, "INSERT INTO fts(rowid,name,content) VALUES(?,?,?)", -1, &t, nullptr);
  auto add = [&](int64_t id, const std::string& name, const std::string& content, size_t indexed) {
    const std::string path = "/bench/" + std::to_string(id % 50) + "/" + name;
    sqlite3_bind_int64(f, 1, id);
    sqlite3_bind_text(f, 2, path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(f, 3, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(f, 4, ".txt", -1, SQLITE_STATIC);
    sqlite3_bind_int64(f, 5, 1700000000 + id);
    sqlite3_bind_int64(f, 6, static_cast<int64_t>(content.size()));
    sqlite3_bind_text(f, 7, content.data(), static_cast<int>(content.size()), SQLITE_TRANSIENT);
    sqlite3_step(f);
    sqlite3_reset(f);
    const std::string head = content.substr(0, std::min(content.size(), indexed));
    sqlite3_bind_int64(t, 1, id);
    sqlite3_bind_text(t, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(t, 3, head.data(), static_cast<int>(head.size()), SQLITE_TRANSIENT);
    sqlite3_step(t);
    sqlite3_reset(t);
  };
  int64_t id = 1;
  for (int i = 0; i < big; ++i, ++id) {
    add(id, "big" + std::to_string(i) + ".txt", "季度盘点 " + text(id, 1'000'000), 6000);
  }
  for (int i = 0; i < small; ++i, ++id) {
    std::string c = text(id, 300);
    if (i % 150 == 0) c.insert(0, "季度盘点 ");
    add(id, "small" + std::to_string(i) + ".txt", c, c.size());
  }
  sqlite3_finalize(f);
  sqlite3_finalize(t);
  const int rc = sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(h);
  return rc == SQLITE_OK ? 0 : 1;
}

double statusSeconds(const QString& status) {
  const auto m = QRegularExpression(QStringLiteral("耗时 ([0-9.]+) 秒")).match(status);
  return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

std::unique_ptr<app::AppContext> context(const std::string& dataDir) {
  auto ctx = std::make_unique<app::AppContext>(dataDir);
  ctx->listDrives = [] { return std::vector<std::string>{}; };
  ctx->listPriorityRoots = [] { return std::vector<std::string>{}; };
  return ctx;
}

// The index of the data folder; null when it cannot be opened.
std::unique_ptr<app::StoreHandle> openIndex(const app::AppContext& ctx) {
  auto s = store::Store::Open(ctx.indexPath);
  if (!s) return nullptr;
  return std::make_unique<app::StoreHandle>(std::move(*s));
}

int window(const std::string& dataDir, const QString& query) {
  auto ctx = context(dataDir);
  auto stores = openIndex(*ctx);
  if (!stores) return 1;
  QMainWindow* w = app::buildMainWindow(*ctx, *stores, QString(), QRect(0, 0, 1240, 800));
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  QTest::qWait(500);  // the window laid out and painted, as when a user types
  w->findChild<QComboBox*>(QStringLiteral("queryCombo"))->setEditText(query);
  auto* searches = w->findChild<app::SearchController*>(QStringLiteral("searchController"));
  w->findChild<QPushButton*>(QStringLiteral("searchButton"))->click();
  if (!QTest::qWaitFor([&] { return !searches->busy(); }, 120000)) return 1;
  QTest::qWait(300);  // the first hit previewed, the rows painted
  const QString status = w->findChild<QLabel*>(QStringLiteral("statusLabel"))->text();
  std::printf("hits %d\nseconds %.4f\npeak_kb %ld\n", searches->model()->rowCount(),
              statusSeconds(status), peakKb());
  delete w;  // waits for its tasks
  return 0;
}

int carried(const std::string& dataDir, const QString& query) {
  auto ctx = context(dataDir);
  auto stores = openIndex(*ctx);
  if (!stores) return 1;
  auto* model = new app::ResultModel;
  app::ResultView view(model);
  app::PreviewPane pane;
  QObject::connect(&view, &app::ResultView::currentHitChanged, &pane,
                   [&](const store::Hit* h) { pane.onSelectRow(h, query, store::SearchMode::Normal); });
  view.resize(1240, 800);
  view.show();
  QTest::qWait(500);
  store::SearchOpts o;
  o.Limit = 500;
  o.WithContent = true;
  const auto t0 = std::chrono::steady_clock::now();
  auto r = store::SearchWithTopUp(*stores->get(), query.toStdString(), o);
  if (!r) return 1;
  const size_t n = r->Hits.size();
  model->setHits(std::move(r->Hits));
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  view.selectFirst();
  QTest::qWait(300);
  std::printf("hits %zu\nseconds %.4f\npeak_kb %ld\n", n, secs, peakKb());
  delete model;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "prepare") {
    return prepare(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  }
  QApplication qa(argc, argv);
  if (argc == 4 && std::string(argv[1]) == "window") return window(argv[2], QString::fromUtf8(argv[3]));
  if (argc == 4 && std::string(argv[1]) == "carried") {
    return carried(argv[2], QString::fromUtf8(argv[3]));
  }
  std::fprintf(stderr, "usage: window_bench prepare DB BIG SMALL | window|carried DATADIR QUERY\n");
  return 2;
}
