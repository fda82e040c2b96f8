// Synonym groups for the semantic mode: fourteen built in, more from the
// user's synonyms.txt.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace store {

using SynonymGroups = std::vector<std::vector<std::string>>;

const SynonymGroups& builtinSynonyms();

// Groups of a synonyms file; a missing or unreadable file gives none.
SynonymGroups loadSynonymFile(const std::string& path);

// The query's terms, each once, then the words of every matching group.
std::vector<std::string> expandTerms(std::string_view query, const SynonymGroups& userGroups);

// Splits at runs of Unicode white space; no empty pieces.
std::vector<std::string> splitFields(std::string_view s);

}  // namespace store
