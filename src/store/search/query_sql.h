// The pieces of SQL and FTS5 syntax every search mode builds its queries
// from, and the hit a result row becomes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"
#include "store/sqlite.h"

namespace store {

// The columns a hit is read from, in the order hitFromRow reads them.
inline constexpr const char* kSelectFiles =
    "SELECT f.id, f.path, f.name, f.ext, f.mtime, f.size, f.content FROM files f WHERE 1=1";

int effectiveLimit(const SearchOpts& opts);

// The FTS5 column filter of a scope ("name", "content"); empty for all.
std::string_view scopeColumn(SearchScope scope);

// Whether a scope looks in file names, and in the texts.
inline bool inName(SearchScope scope) { return scope != SearchScope::Content; }
inline bool inContent(SearchScope scope) { return scope != SearchScope::Name; }

// The term as an FTS5 phrase, quotes doubled, with the scope's column filter.
std::string ftsPhrase(std::string_view term, SearchScope scope);

// Appends the type, folder, date and size conditions to sql and their
// values to args.
void addFilters(std::string& sql, std::vector<sql::Arg>& args, const SearchOpts& opts);

// A hit from columns id, path, name, ext, mtime, size, content; the
// content is copied only withContent.
Hit hitFromRow(const sql::Stmt& st, bool withContent);

// Escapes a literal for LIKE ... ESCAPE '\'.
std::string likeEscape(std::string_view s);

}  // namespace store
