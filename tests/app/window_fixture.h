// A main window over a store in a temporary data folder; its panes and
// controllers are found by their object names.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <memory>
#include <mutex>

#include "../store_seed.h"
#include "../test_util.h"
#include "app/app_context.h"
#include "app/runs/index_controller.h"
#include "app/runs/search_controller.h"
#include "app/runs/store_handle.h"
#include "app/startup.h"
#include "app/window/status_row.h"

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = std::make_unique<app::AppContext>(dir.path());
    auto s = store::Store::Open(ctx->indexPath);
    ASSERT_TRUE(s) << s.error().message;
    stores = std::make_unique<app::StoreHandle>(std::move(*s));
    // Never the machine's own drives or folders: tests give their roots.
    ctx->listDrives = [this] {
      std::lock_guard lock(rootsMu);
      return drives;
    };
    ctx->listPriorityRoots = [this] {
      std::lock_guard lock(rootsMu);
      return priority;
    };
    ctx->openUrl = [this](const QUrl& u) {
      opened.push_back(u);
      return true;
    };
    ctx->chooseFolder = [this](QWidget*, const QString& title, const QString& start) {
      dialogStarts << start;
      return chooseFolder(title);
    };
    ctx->revealFile = [this](const QUrl& file, const QUrl& folder) {
      revealed.emplace_back(file, folder);
    };
    ctx->chooseSaveFile = [this](QWidget*, const QString& title, const QString& start,
                                 const QString& name, const QString& filter) {
      dialogStarts << start;
      saveAsked << title + "|" + name + "|" + filter;
      return saveAnswer;
    };
  }
  void TearDown() override {
    delete window;  // waits for its tasks
    QApplication::processEvents();
  }

  // The window's index as it is now (null after a failed reopen).
  const std::shared_ptr<store::Store>& store() const { return stores->get(); }

  // Adds n files to the index.
  void addFiles(int n) {
    std::vector<testutil::Doc> docs;
    for (int i = 0; i < n; ++i) {
      docs.push_back({dir.file("doc" + std::to_string(i) + ".txt"), "内容", 1700000000, 6});
    }
    testutil::seed(*store(), docs);
  }

  QMainWindow* build() {
    QString first = app::idleStatusText(store()->Count(), ctx->settings.CustomDirs.size());
    window = app::buildMainWindow(*ctx, *stores, first, QRect(0, 0, 1240, 800));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    return window;
  }

  // The window's part of that object name and type; fails the test when missing.
  template <class T = QWidget>
  T* find(const char* name) const {
    T* found = window ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  app::IndexController* runs() const { return find<app::IndexController>("indexController"); }
  app::SearchController* searches() const {
    return find<app::SearchController>("searchController");
  }
  // Calls one of the window's public slots by name.
  void call(const char* slot) { QMetaObject::invokeMethod(window, slot); }

  testutil::TempDir dir;
  std::unique_ptr<app::AppContext> ctx;
  std::unique_ptr<app::StoreHandle> stores;
  QMainWindow* window = nullptr;
  std::vector<QUrl> opened;
  std::vector<std::pair<QUrl, QUrl>> revealed;  // the file, and the folder to fall back on
  QStringList saveAsked;                        // title|name|filter of each save dialog
  QString saveAnswer;                           // the save dialog's answer; empty: cancelled
  QStringList dialogStarts;                     // the start folder each file dialog was given
  // The folder-browse dialog's answer; tests replace it.
  std::function<QString(const QString&)> chooseFolder = [](const QString&) { return QString(); };
  std::mutex rootsMu;  // the updater asks for drives on its own thread
  std::vector<std::string> drives, priority;
};
