// The semantic mode: files ranked by the similarity of their meaning
// vectors to the query's, its terms widened by synonym groups.
#pragma once

#include <string>
#include <vector>

#include "common/error.h"
#include "store/connection.h"
#include "store/records.h"
#include "store/synonyms.h"

namespace store {

// Reads in one transaction on c, which it holds until it returns.
common::Result<std::vector<Hit>> SemanticSearch(detail::Conn& c, const std::string& query,
                                                const SearchOpts& opts,
                                                const SynonymGroups& synonyms);

}  // namespace store
