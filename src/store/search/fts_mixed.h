// A query in the full-text engine's own syntax whose terms include CJK
// words of one or two characters. The trigram index can never match
// those; the side index of short CJK terms can. Each term goes to the
// index that can match it, and the query's AND, OR, NOT, parentheses and
// column filters join the two as SQL conditions on the file's row id.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "store/sqlite.h"

namespace store {

struct MixedFtsQuery {
  // A condition on the files row "f", with its values in order.
  std::string where;
  std::vector<sql::Arg> args;
};

// The short terms of a query that no index can answer where they stand.
struct FtsShortTerms {
  std::vector<std::string> notCjk;     // not CJK: only a scan could find them
  std::vector<std::string> misplaced;  // CJK, inside NEAR(), a + sequence or after ^
};
FtsShortTerms unanswerableShortTerms(std::string_view query);

// The query as a condition over both indexes. Fails (code ShortTerms) when
// a short term stands where only one expression of the trigram index can
// hold it (inside NEAR(), in a "+" sequence or after "^"), or when a short
// term is not CJK; code BadQuery when the query does not parse.
common::Result<MixedFtsQuery> mixedFtsQuery(std::string_view query);

}  // namespace store
