// Markup and RTF to plain text.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace extract {

struct NamedEntity {
  std::string_view name;  // with its "&" and ";"
  std::string_view text;
};

// The named entities of the table, and numeric character references when
// numeric is set, decoded in one pass; any other "&" stays as written.
std::string decodeEntities(std::string_view s, std::span<const NamedEntity> named, bool numeric);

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
