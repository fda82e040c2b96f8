// The order of a search's hits and where the list is cut off. The top-up
// of thin results (topup.h) comes after.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/search/plan.h"
#include "store/sqlite.h"

namespace store {

// Rows with the terms as typed: by the full-text rank when the trigram
// index drives; by row id, as a scan of files finds them, when the side
// index does; else as the scan goes. At most limit.
void appendTypedOrder(std::string& sql, std::vector<sql::Arg>& args, const QueryPlan& plan,
                      int limit);

// A file and how close its meaning is to the query.
struct ScoredFile {
  int64_t id;
  double score;
};

// Most similar first, ties in the order found; at most limit.
void keepBest(std::vector<ScoredFile>& found, size_t limit);

}  // namespace store
