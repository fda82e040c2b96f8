// The stored rows a run compares with the disk: by path, each row's id,
// time and size, and whether the run found its file again. A no-change
// re-run is mostly this lookup, so the paths share a few large blocks
// instead of one allocation (and a copy in a separate set) each.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/error.h"
#include "store/database.h"

namespace store {

class KnownFiles {
 public:
  struct Row {
    int64_t id = 0;  // 0: written by this run, not read
    int64_t mtime = 0;
    int64_t size = 0;
    bool seen = false;  // found by this run's scans (or written by it)
  };

  // Every stored row.
  static common::Result<KnownFiles> ReadAll(Database& db);

  // Adds the rows of these paths and of everything under them (a targeted
  // update must not read the whole index).
  common::Status ReadUnder(Database& db, const std::vector<std::string>& paths);

  Row* find(std::string_view path);
  // The row of path, made (unseen, id 0) when there is none.
  Row& at(std::string_view path);
  void erase(std::string_view path) { rows_.erase(path); }
  bool empty() const { return rows_.empty(); }
  size_t size() const { return rows_.size(); }

  template <class F>
  void forEach(F&& f) const {
    for (const auto& [path, row] : rows_) f(path, row);
  }

 private:
  std::string_view keep(std::string_view path);
  common::Status readRows(Database& db, const char* sql, const std::vector<std::string>& args);

  // Blocks of path bytes; the map's keys point into them, so they never move.
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t blockUsed_ = 0, blockSize_ = 0;
  std::unordered_map<std::string_view, Row> rows_;
};

}  // namespace store
