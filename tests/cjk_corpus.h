// A store of real Chinese, Japanese and Korean lines, for tests that
// compare what the indexes answer with a scan of every row.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "store/store.h"
#include "store_seed.h"
#include "test_util.h"

// Each test starts from its own store, built once in SetUp from the fixture's lines, and calls run
// to get results in a form that can be compared as plain strings.
class ShortTermEquality : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = store::Store::Open(dir_.file("index.db"));
    ASSERT_TRUE(s);
    st_ = std::move(*s);
    std::vector<std::string> lines;
    std::istringstream in(testutil::readFile(testutil::fixture("zh/lines.txt")));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_GE(lines.size(), 60u);
    const char* exts[] = {".txt", ".docx", ".md"};
    std::vector<testutil::Doc> docs;
    const size_t n = lines.size();
    // Every line index wraps at n, so documents i and i + n hold the same three lines and each
    // text occurs at least twice. The number i in the path keeps the two apart.
    for (size_t i = 0; i < 2 * n; ++i) {
      const std::string name = common::firstChars(lines[(i * 11) % n], 4 + i % 3);
      const std::string path = std::string(i % 2 ? "/zh/a/" : "/zh/b/") + std::to_string(i) +
                               name + exts[i % 3];
      docs.push_back({path, lines[i % n] + "\n" + lines[(i * 7 + 3) % n] + "\n" +
                                lines[(i * 13 + 5) % n]});
    }
    testutil::seed(*st_, docs);
    lines_ = std::move(lines);
  }

  // A failed search is recorded as a test failure and gives an empty list, so the caller carries
  // on.
  std::vector<std::string> run(const std::string& q, const store::SearchOpts& o) {
    auto r = st_->Search(q, o);
    EXPECT_TRUE(r) << q << ": " << (r ? "" : r.error().message);
    std::vector<std::string> out;
    if (r) {
      for (auto& h : *r) out.push_back(h.Path + "|" + h.Snippet);
    }
    return out;
  }

  testutil::TempDir dir_;
  // Declared after dir_, so it is destroyed before it.
  std::unique_ptr<store::Store> st_;
  std::vector<std::string> lines_;
};
