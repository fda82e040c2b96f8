/*
 * Turns XML into plain text by dropping tags and decoding entities, then trims each line and
 * leaves out the blank ones.
 */
#include <array>

#include "common/utf8.h"
#include "extract/markup.h"

namespace extract {
namespace {

// The five entities XML defines; character references come on top.
constexpr std::array<NamedEntity, 5> kXmlEntities{
    {{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&quot;", "\""}, {"&apos;", "'"}}};

}  // namespace

// Tags go before entities are decoded; the other way round, "&lt;b&gt;" would become "<b>" and be
// removed as a tag.
std::string untagXml(std::string_view s) { return decodeEntities(replaceTags(s, ""), kXmlEntities, true); }

std::string tagStripKeepLines(std::string_view s) { return trimLines(untagXml(s)); }

std::string trimLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::string_view rest = text;
  for (;;) {
    size_t nl = rest.find('\n');
    std::string_view line = common::trimSpace(rest.substr(0, nl));
    if (!line.empty()) {
      if (!out.empty()) out += '\n';
      out.append(line);
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return out;
}

}  // namespace extract
