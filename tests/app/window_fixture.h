// A main window over a store in a temporary data folder.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <mutex>

#include "../store_seed.h"
#include "../test_util.h"
#include "app/app_context.h"
#include "app/main_window.h"
#include "app/startup.h"

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = std::make_unique<app::AppContext>(dir.path());
    auto s = store::Store::Open(ctx->indexPath);
    ASSERT_TRUE(s) << s.error().message;
    ctx->store = std::move(*s);
    // Never the machine's own drives or folders: tests give their roots.
    ctx->listDrives = [this] {
      std::lock_guard lock(rootsMu);
      return drives;
    };
    ctx->listPriorityRoots = [this] {
      std::lock_guard lock(rootsMu);
      return priority;
    };
  }
  void TearDown() override {
    ctx->joinTasks();
    delete window;
    QApplication::processEvents();
  }

  // Adds n files to the index.
  void addFiles(int n) {
    std::vector<testutil::Doc> docs;
    for (int i = 0; i < n; ++i) {
      docs.push_back({dir.file("doc" + std::to_string(i) + ".txt"), "内容", 1700000000, 6});
    }
    testutil::seed(*ctx->store, docs);
  }

  app::MainWindow* build() {
    QString first = app::firstStatusText(ctx->store->Count(), ctx->settings.CustomDirs.size());
    window = new app::MainWindow(*ctx, first, QRect(0, 0, 1240, 800));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->openUrl = [this](const QUrl& u) {
      opened.push_back(u);
      return true;
    };
    return window;
  }

  testutil::TempDir dir;
  std::unique_ptr<app::AppContext> ctx;
  app::MainWindow* window = nullptr;
  std::vector<QUrl> opened;
  std::mutex rootsMu;  // the updater asks for drives on its own thread
  std::vector<std::string> drives, priority;
};
