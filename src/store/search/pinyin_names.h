// Files found by the pinyin of their names (common/pinyin.h), after the
// hits of the query's letters themselves.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/error.h"
#include "store/connection.h"
#include "store/records.h"

namespace store {

// Appends to hits, up to the limit, the files not in seen whose names the
// query spells in pinyin: those matched from the name's start first, then
// by row id. Nothing when the query is not pinyin (letters and single
// blanks), the scope is content only, or the index keeps no pinyin yet.
common::Status addPinyinHits(detail::Conn& c, const std::string& query, const SearchOpts& opts,
                             std::unordered_set<int64_t>& seen, std::vector<Hit>& hits);

}  // namespace store
