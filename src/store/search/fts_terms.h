// The terms of a query in the full-text engine's own syntax that the
// trigram index can never match: phrases and bare words of fewer than three
// characters. The engine takes them without complaint and matches nothing,
// so "李白 OR 杜甫" finds nothing and "张九龄 NOT 王维" drops its NOT.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace store {

// The characters with a meaning of their own in the query syntax.
bool ftsSpecial(char c);
// Whether the character at q[i] is white space.
bool ftsBlank(std::string_view q, size_t i);

// The too-short terms of query, in order, as written (quotes removed).
std::vector<std::string> shortFtsTerms(std::string_view query);

}  // namespace store
