// Markup and RTF to plain text.
#pragma once

#include <string>
#include <string_view>

namespace extract {

// Every match of "<[^>]*>" replaced by with.
std::string replaceTags(std::string_view s, std::string_view with);

// Tags to blanks, the six named entities and numeric character references
// decoded in one pass, white space collapsed to single blanks.
std::string tagStrip(std::string_view s);

// The line-keeping form for package parts: tags deleted, the five XML
// entities decoded in one pass (everything else left as written), each line
// trimmed, empty lines dropped.
std::string tagStripKeepLines(std::string_view s);

// RTF to plain text: document text only, \'hh escapes decoded in the
// declared code page, \uN characters, white space collapsed.
std::string rtfStrip(std::string_view s);

}  // namespace extract
