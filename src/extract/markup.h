// Markup and RTF to plain text.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "extract/kept_text.h"

namespace extract {

struct NamedEntity {
  std::string_view name;  // with its "&" and ";"
  std::string_view text;
};

// The code point of an HTML named entity ("amp", "ldquo"), if HTML has one.
std::optional<char32_t> htmlEntity(std::string_view name);

using EntityLookup = std::optional<char32_t> (*)(std::string_view name);

// The named entities of the table, then those lookup knows (by name, without
// "&" and ";"), and numeric character references when numeric is set,
// decoded in one pass; any other "&" stays as written.
std::string decodeEntities(std::string_view s, std::span<const NamedEntity> named, bool numeric,
                           EntityLookup lookup = nullptr);

// Every match of "<[^>]*>" replaced by with.
std::string replaceTags(std::string_view s, std::string_view with);

// Tags to blanks, every named entity of HTML and numeric character
// references decoded in one pass ("&nbsp;" as a blank), white space
// collapsed to single blanks. For markup that is not HTML (.xml files).
std::string tagStrip(std::string_view s);

// An HTML page (UTF-8) through a real HTML parser: inline elements join
// their text, block elements and <br> separate it, script, style, template
// and comments give nothing, entities decoded; white space collapsed to
// single blanks.
std::string htmlText(std::string_view utf8);

// htmlText over a page that arrives in pieces: each piece's text goes to
// out (whose layout is Blanks) as the parser finds it.
class HtmlStream {
 public:
  explicit HtmlStream(KeptText& out);
  ~HtmlStream();
  HtmlStream(const HtmlStream&) = delete;
  HtmlStream& operator=(const HtmlStream&) = delete;

  // utf8: the next piece of the page; last: the page ends with it. False
  // once the page has been ended early: the parser held more than a bound
  // of it unparsed (text that runs on for megabytes without markup), and
  // what it held was taken as the page's end.
  bool feed(std::string_view utf8, bool last);

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
};

// The tags of an XML piece deleted, the five XML entities and character
// references decoded in one pass; white space kept as it is.
std::string untagXml(std::string_view s);

// The line-keeping form for package parts whose XML does not parse: tags
// deleted, the five XML entities and character references decoded in one
// pass, each line trimmed, empty lines dropped.
std::string tagStripKeepLines(std::string_view s);

// Each line trimmed, the empty ones dropped, the rest joined with "\n".
std::string trimLines(std::string_view s);

// RTF to plain text: document text only, \'hh escapes decoded in the
// declared code page, \uN characters, white space collapsed.
std::string rtfStrip(std::string_view s);

}  // namespace extract
