#include <array>

#include "common/utf8.h"
#include "extract/markup.h"

namespace extract {
namespace {

std::string decodeXmlEntities(std::string_view s) {
  struct Named {
    std::string_view name;
    char text;
  };
  static constexpr std::array<Named, 5> kNamed{
      {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}}};
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t amp = s.find('&', i);
    if (amp == std::string_view::npos) break;
    out.append(s.substr(i, amp - i));
    i = amp;
    const Named* hit = nullptr;
    for (const auto& n : kNamed) {
      if (s.substr(i, n.name.size()) == n.name) {
        hit = &n;
        break;
      }
    }
    if (hit != nullptr) {
      out += hit->text;
      i += hit->name.size();
    } else {
      out += '&';
      ++i;
    }
  }
  out.append(s.substr(i));
  return out;
}

// Trims Unicode white space from both ends.
std::string_view trimSpace(std::string_view s) {
  size_t b = 0;
  while (b < s.size()) {
    auto d = common::decodeAt(s, b);
    if (!d.valid || !common::isSpace(d.cp)) break;
    b += d.len;
  }
  size_t e = s.size();
  while (e > b) {
    // Step back to the start of the last code point.
    size_t start = e - 1;
    while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && e - start < 4) {
      --start;
    }
    auto d = common::decodeAt(s, start);
    if (!d.valid || start + d.len != e || !common::isSpace(d.cp)) break;
    e = start;
  }
  return s.substr(b, e - b);
}

}  // namespace

std::string tagStripKeepLines(std::string_view s) {
  const std::string text = decodeXmlEntities(replaceTags(s, ""));
  std::string out;
  out.reserve(text.size());
  std::string_view rest = text;
  for (;;) {
    size_t nl = rest.find('\n');
    std::string_view line = trimSpace(rest.substr(0, nl));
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
