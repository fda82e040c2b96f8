// Searching the index on a held read connection: each mode as plan,
// candidates, verify and rank steps (plan.h, candidates.h, verify.h,
// rank.h). Store::Search holds the read connection and forwards here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "store/connection.h"
#include "store/records.h"
#include "store/synonyms.h"

namespace store {

// One query in the mode of opts; hits best first. synonyms are the user's
// groups, which the semantic mode adds to the built-in ones.
common::Result<std::vector<Hit>> SearchIndex(detail::Conn& c, const std::string& query,
                                             const SearchOpts& opts,
                                             const SynonymGroups& synonyms);

// The normal, exact and full-text modes.
common::Result<std::vector<Hit>> TextSearch(detail::Conn& c, const std::string& query,
                                            const SearchOpts& opts);

// The whole indexed text of one file.
common::Result<std::string> ReadContent(detail::Conn& c, int64_t id);

}  // namespace store
