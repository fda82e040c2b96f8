// The search the window and the command line run: a thin normal-mode
// result is topped up with semantically related files.
#pragma once

#include <string>
#include <vector>

#include "common/error.h"
#include "store/records.h"

namespace store {

class Store;

inline constexpr size_t kTopUpBelow = 5;   // normal searches with fewer hits get topped up
inline constexpr int kTopUpLimit = 20;

struct SearchResult {
  std::vector<Hit> Hits;
  int Added = 0;  // semantic hits appended by the top-up
};

common::Result<SearchResult> SearchWithTopUp(Store& store, const std::string& query,
                                             const SearchOpts& opts);

}  // namespace store
