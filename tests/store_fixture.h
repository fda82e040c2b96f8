// A store opened in a fresh folder with its index log captured, for the
// tests of index runs and of targeted updates.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "store/store.h"
#include "store_seed.h"
#include "test_util.h"

namespace testutil {

class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = store::Store::Open(db_.file("index.db"));
    ASSERT_TRUE(s);
    st_ = std::move(*s);
    st_->SetLogf([this](const std::string& l) {
      std::lock_guard lock(logMu_);
      log_.push_back(l);
    });
  }
  // Every indexed path.
  std::set<std::string> indexed() {
    std::set<std::string> out;
    auto existing = st_->Existing();
    for (auto& [p, m] : *existing) out.insert(p);
    return out;
  }
  // Rows of the full-text index that hold phrase.
  int64_t ftsCount(const std::string& phrase) {
    return queryInt(db_.file("index.db"), "SELECT COUNT(*) FROM fts WHERE fts MATCH ?",
                    {"\"" + phrase + "\""})
        .value_or(-1);
  }
  std::vector<std::string> logLines() {
    std::lock_guard lock(logMu_);
    return log_;
  }

  TempDir db_, tree_;
  std::unique_ptr<store::Store> st_;
  // What the runs of a test read, as the window's settings.
  std::shared_ptr<store::RunSettings> settings_ = std::make_shared<store::RunSettings>();
  std::mutex logMu_;
  std::vector<std::string> log_;
};

}  // namespace testutil
