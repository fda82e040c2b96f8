#include <algorithm>
#include <array>
#include <cctype>

#include "common/hex.h"
#include "common/utf8.h"
#include "extract/markup.h"

namespace extract {
namespace {

// A numeric reference "&#123;" or "&#x1F;" at s[i]; returns its length or 0.
size_t numericRef(std::string_view s, size_t i, char32_t& cp) {
  size_t j = i + 2;
  bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
  if (hex) ++j;
  const size_t digitsStart = j;
  uint32_t v = 0;
  while (j < s.size() && j - digitsStart < 8) {
    const int d = common::hexDigit(s[j]);
    if (d < 0 || (!hex && d > 9)) break;
    v = v * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    ++j;
  }
  if (j == digitsStart || j >= s.size() || s[j] != ';') return 0;
  if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  cp = v;
  return j + 1 - i;
}

// Looked up before the rest of HTML's names: "&nbsp;" is a plain blank
// here, and "&apos;" is XML's.
constexpr std::array<NamedEntity, 3> kHtmlEntities{{{"&nbsp;", " "}, {"&#39;", "'"}, {"&apos;", "'"}}};

}  // namespace

std::string decodeEntities(std::string_view s, std::span<const NamedEntity> named, bool numeric,
                           EntityLookup lookup) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t amp = s.find('&', i);
    if (amp == std::string_view::npos) break;
    out.append(s.substr(i, amp - i));
    i = amp;
    auto hit = std::find_if(named.begin(), named.end(),
                            [&](const NamedEntity& n) { return s.substr(i, n.name.size()) == n.name; });
    if (hit != named.end()) {
      out.append(hit->text);
      i += hit->name.size();
      continue;
    }
    char32_t cp;
    if (lookup != nullptr) {
      // "&name;" with a name of letters and digits, as HTML writes them.
      size_t j = i + 1;
      while (j < s.size() && j - i <= 32 && std::isalnum(static_cast<unsigned char>(s[j]))) ++j;
      if (j > i + 1 && j < s.size() && s[j] == ';') {
        if (auto v = lookup(s.substr(i + 1, j - i - 1))) {
          common::appendUtf8(out, *v);
          i = j + 1;
          continue;
        }
      }
    }
    if (numeric && i + 1 < s.size() && s[i + 1] == '#') {
      if (size_t len = numericRef(s, i, cp)) {
        common::appendUtf8(out, cp);
        i += len;
        continue;
      }
    }
    out += '&';
    ++i;
  }
  out.append(s.substr(i));
  return out;
}

std::string replaceTags(std::string_view s, std::string_view with) {
  // "<[^>]*>": a "<" with no ">" after it matches nothing, and then no later
  // "<" can match either.
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t lt = s.find('<', i);
    if (lt == std::string_view::npos) break;
    size_t gt = s.find('>', lt + 1);
    if (gt == std::string_view::npos) break;
    out.append(s.substr(i, lt - i));
    out.append(with);
    i = gt + 1;
  }
  out.append(s.substr(i));
  return out;
}

std::string tagStrip(std::string_view s) {
  return common::collapseSpace(decodeEntities(replaceTags(s, " "), kHtmlEntities, true, htmlEntity));
}

}  // namespace extract
