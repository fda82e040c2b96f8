// The regular-expression mode: RE2 over the name and the text of the rows
// the trigram index narrows to.
#pragma once

#include <string>
#include <vector>

#include "common/error.h"
#include "store/connection.h"
#include "store/records.h"

namespace store {

common::Result<std::vector<Hit>> RegexSearch(detail::Conn& c, const std::string& query,
                                             const SearchOpts& opts);

}  // namespace store
