// The records that cross the index store's boundary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace store {

struct FileMeta {
  int64_t ID = 0;
  std::string Path;
  std::string Name;
  std::string Ext;
  int64_t Mtime = 0;  // Unix seconds
  int64_t Size = 0;   // bytes
};

struct Hit : FileMeta {
  std::string Snippet;  // one line around the first match, the match in [ ]
  std::string Content;  // the file's whole indexed text
  bool Semantic = false;
  double Score = 0;     // similarity of a semantic hit, else 0
};

struct SearchOpts {
  int Limit = 0;                  // 0 or less: 500
  std::vector<std::string> Exts;  // lower case with dot; empty keeps all
  std::string PathPrefix;         // empty keeps all
  std::string Scope;              // "name", "content", or empty for both
  std::string Mode;               // "", "exact", "regex", "fts", "semantic"
};

struct IndexStats {
  int64_t Scanned = 0;
  int64_t Added = 0;
  int64_t Updated = 0;
  int64_t Removed = 0;
  int64_t Failed = 0;
};

}  // namespace store
