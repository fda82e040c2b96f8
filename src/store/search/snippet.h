// One-line snippets around the first match, the match in square brackets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace store {

// Around the first term that occurs (case-insensitive) in the first 256 KiB.
// folded: the terms are folded (common/fold.h) and so is the text for the
// search; the snippet shows the text's own characters.
std::string makeSnippet(std::string_view text, const std::vector<std::string>& terms,
                        bool folded = false);

// Around the bytes [start, end) of a match.
std::string snippetAround(std::string_view text, size_t start, size_t end);

}  // namespace store
