#include "store/indexing/known_files.h"

#include <algorithm>
#include <cstring>

#include "platform/paths.h"
#include "store/sqlite.h"

namespace store {

using common::Result;
using common::Status;

namespace {

constexpr size_t kBlockBytes = 256 * 1024;

}  // namespace

Result<KnownFiles> KnownFiles::ReadAll(Database& db) {
  KnownFiles out;
  {
    auto c = db.acquire();
    if (!c) return std::unexpected(c.error());
    // Sized up front: rehashing a map of every indexed path shows in a re-run.
    auto sized = sql::forEachRow(c->db(), "SELECT count(*) FROM files", {}, [&](const sql::Stmt& r) {
      out.rows_.reserve(static_cast<size_t>(std::max<int64_t>(0, r.int64(0))));
      return false;
    });
    if (!sized) return std::unexpected(sized.error());
  }
  // The id, time and size come from the index that holds them with the
  // path, not from the rows with their text.
  if (auto s = out.readRows(db, "SELECT id, path, mtime, size FROM files", {}); !s) {
    return std::unexpected(s.error());
  }
  return out;
}

Status KnownFiles::ReadUnder(Database& db, const std::vector<std::string>& paths) {
  const char sep = platform::separator(platform::kNativeStyle);
  for (const auto& p : paths) {
    if (auto s = readRows(db, "SELECT id, path, mtime, size FROM files WHERE path=?", {p}); !s) return s;
    // Everything from "p/" up to, not including, "p" + the next character after the separator.
    if (auto s = readRows(db, "SELECT id, path, mtime, size FROM files WHERE path>? AND path<?",
                          {p + sep, p + static_cast<char>(sep + 1)});
        !s) {
      return s;
    }
  }
  return {};
}

Status KnownFiles::readRows(Database& db, const char* sql, const std::vector<std::string>& args) {
  auto c = db.acquire();
  if (!c) return std::unexpected(c.error());
  std::vector<sql::Arg> bound(args.begin(), args.end());
  return sql::forEachRow(c->db(), sql, bound, [&](const sql::Stmt& r) {
    Row& row = at(r.text(1));
    row.id = r.int64(0);
    row.mtime = r.int64(2);
    row.size = r.int64(3);
    return true;
  });
}

KnownFiles::Row* KnownFiles::find(std::string_view path) {
  auto it = rows_.find(path);
  return it == rows_.end() ? nullptr : &it->second;
}

KnownFiles::Row& KnownFiles::at(std::string_view path) {
  if (auto it = rows_.find(path); it != rows_.end()) return it->second;
  return rows_.emplace(keep(path), Row{}).first->second;
}

std::string_view KnownFiles::keep(std::string_view path) {
  if (path.empty()) return {};
  if (blocks_.empty() || blockSize_ - blockUsed_ < path.size()) {
    blockSize_ = std::max(kBlockBytes, path.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize_));
    blockUsed_ = 0;
  }
  char* at = blocks_.back().get() + blockUsed_;
  std::memcpy(at, path.data(), path.size());
  blockUsed_ += path.size();
  return {at, path.size()};
}

}  // namespace store
