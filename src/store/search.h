// Query building blocks of the search engine.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"
#include "store/sqlite.h"

namespace store {

inline constexpr int kDefaultLimit = 500;

int effectiveLimit(const SearchOpts& opts);

// The term as an FTS5 phrase, quotes doubled, with the scope's column filter.
std::string ftsPhrase(std::string_view term, std::string_view scope);

// Appends the type and folder conditions to sql and their values to args.
void addFilters(std::string& sql, std::vector<sql::Arg>& args, const SearchOpts& opts);

// A hit from columns id, path, name, ext, mtime, size, content; the
// content is copied only withContent.
Hit hitFromRow(const sql::Stmt& st, bool withContent);

// Escapes a literal for LIKE ... ESCAPE '\'.
std::string likeEscape(std::string_view s);

}  // namespace store
