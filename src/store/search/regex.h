// The regular-expression compilation of the regex search mode, shared with
// the preview so that it highlights exactly what the search found.
#pragma once

#include <re2/re2.h>

#include <memory>
#include <string>
#include <string_view>

#include "store/records.h"

namespace store {

// The query compiled as the regex mode compiles it (RE2 syntax, no error
// logging); null when it does not compile, with the reason in *error.
std::unique_ptr<RE2> CompileRegex(const std::string& query, std::string* error = nullptr);

// An FTS5 expression over the trigram index that every row the pattern
// matches in scope also matches (a superset, never fewer rows); empty
// when the pattern has no literal of three or more characters to use.
std::string RegexPrefilter(const std::string& query, SearchScope scope, bool folded = false);

}  // namespace store
