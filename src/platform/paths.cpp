/*
 * Treats paths as plain text in either style and never asks the file system, so links are not
 * followed and a path need not exist. cleanPath is the base: joining, exclusion, folder skipping
 * and root keys all pass their paths through it, which lets the comparisons work on plain strings.
 * keyInside does no cleaning of its own and relies on both keys coming from rootKey with the same
 * style.
 */
#include "platform/paths.h"

#include <array>

#include <locale.h>
#include <wctype.h>

#include "common/utf8.h"

namespace platform {
namespace {

bool isSep(char c, PathStyle style) { return c == '/' || (style == PathStyle::Windows && c == '\\'); }

// Length of a Windows volume prefix ("C:"), else 0.
size_t volumeLen(std::string_view p, PathStyle style) {
  if (style != PathStyle::Windows || p.size() < 2 || p[1] != ':') return 0;
  char c = p[0];
  return ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) ? 2 : 0;
}

}  // namespace

// Scans backwards and stops at either separator whatever the style, so a dot in a folder name does
// not count. "a.tar.GZ" gives ".gz", "dir.d/file" gives nothing, and ".bashrc" is returned whole.
std::string extOf(std::string_view path) {
  for (size_t i = path.size(); i-- > 0;) {
    char c = path[i];
    if (c == '/' || c == '\\') break;
    if (c == '.') return common::asciiLower(path.substr(i));
  }
  return {};
}

std::string_view baseName(std::string_view path, PathStyle style) {
  size_t cut = style == PathStyle::Windows ? path.find_last_of("/\\") : path.rfind('/');
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Splits the part after the volume into elements and uses parts as a stack for "..".
// "C:\a\..\..\b" pushes a, pops it, drops the second ".." at the root, and ends as "C:\b".
std::string cleanPath(std::string_view path, PathStyle style) {
  const char sep = separator(style);
  const size_t vol = volumeLen(path, style);
  std::string out(path.substr(0, vol));
  std::string_view rest = path.substr(vol);
  const bool rooted = !rest.empty() && isSep(rest[0], style);
  if (rooted) out += sep;
  const size_t base = out.size();  // cannot back up past this with ".."

  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && isSep(rest[i], style)) ++i;
    size_t j = i;
    while (j < rest.size() && !isSep(rest[j], style)) ++j;
    std::string_view part = rest.substr(i, j - i);
    i = j;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        // A relative path must keep a leading ".." because nothing before it can cancel it:
        // "../../a/../b" becomes "../../b".
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += sep;
    out.append(parts[k]);
  }
  // Nothing was left to write, as with "a/.." or an empty path; "." keeps the result from being
  // empty.
  if (out.size() == base && !rooted) out += '.';
  return out;
}

std::string joinPath(std::string_view dir, std::string_view name, PathStyle style) {
  std::string s(dir);
  s += separator(style);
  s.append(name);
  return cleanPath(s, style);
}

bool pathExcluded(std::string_view path, const std::vector<std::string>& folders, PathStyle style) {
  const bool fold = style == PathStyle::Windows;
  const char sep = separator(style);
  std::string p = cleanPath(path, style);
  if (fold) p = common::asciiLower(p);
  for (const auto& f : folders) {
    std::string e = cleanPath(f, style);
    if (fold) e = common::asciiLower(e);
    if (p == e) return true;
    if (p.size() > e.size() && p.compare(0, e.size(), e) == 0 && p[e.size()] == sep) return true;
  }
  return false;
}

bool skipDir(std::string_view path, PathStyle style) {
  const std::string clean = cleanPath(path, style);
  const std::string base = common::asciiLower(baseName(clean, style));
  static constexpr std::array<std::string_view, 5> kAnywhere{
      ".git", "appdata", "$recycle.bin", "node_modules", "system volume information"};
  for (auto n : kAnywhere) {
    if (base == n) return true;
  }
  if (style == PathStyle::Windows) {
    // Directly below a drive root: "C:\name" splits into exactly two parts.
    const size_t vol = volumeLen(clean, style);
    // "C:\Windows" has no backslash from index 3 on, so it is tested against the list;
    // "C:\Users\Windows" has one at index 8 and is kept.
    const bool belowRoot = vol == 2 && clean.size() > 3 && clean[2] == '\\' &&
                           clean.find('\\', 3) == std::string::npos;
    if (!belowRoot) return false;
    static constexpr std::array<std::string_view, 7> kBelowDrive{
        "windows", "msocache", "perflogs", "recovery", "programdata", "program files",
        "program files (x86)"};
    for (auto n : kBelowDrive) {
      if (base == n) return true;
    }
    return false;
  }
  // Hidden folders (per-user application data, browser profiles, tool
  // caches, trash: hundreds of thousands of files nobody searches) and
  // file-system bookkeeping. A root is never tested, so a hidden folder the
  // user adds as a folder of its own is still indexed.
  const std::string_view name = baseName(clean, style);
  if (name.starts_with('.') || name == "lost+found") return true;
  if (clean.size() > 1 && clean[0] == '/' && clean.find('/', 1) == std::string::npos) {
    static constexpr std::array<std::string_view, 18> kBelowRoot{
        "bin", "boot", "dev", "etc", "lib", "lib32", "lib64", "libx32", "opt",
        "proc", "run", "sbin", "snap", "srv", "sys", "tmp", "usr", "var"};
    for (auto n : kBelowRoot) {
      // Compared with letter case intact, unlike the list for both styles above: "/usr" is
      // skipped, "/Usr" is not.
      if (name == n) return true;
    }
  }
  return false;
}

std::string unicodeLower(std::string_view s) {
  // The C.UTF-8 locale carries the full Unicode case tables; made once.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const common::Decoded d = common::decodeAt(s, i);
    if (!d.valid) {
      // An invalid byte is copied alone and decoding resumes at the very next byte, so valid
      // characters after it are still lowered.
      out += s[i];
      i += 1;
      continue;
    }
    char32_t lower = d.cp;
    if (d.cp < 0x80) {
      if (d.cp >= 'A' && d.cp <= 'Z') lower = d.cp + 32;
    } else if (utf8) {
      lower = static_cast<char32_t>(towlower_l(static_cast<wint_t>(d.cp), utf8));
    }
    common::appendUtf8(out, lower);
    // Advances by the source length, as the lowered character may differ in size: the three-byte
    // Kelvin sign becomes a one-byte "k".
    i += d.len;
  }
  return out;
}

// Cleaning first makes different spellings meet: "C:\Docs\" and "c:\docs\." both give "c:\docs".
std::string rootKey(std::string_view path, PathStyle style) {
  std::string key = cleanPath(path, style);
  return style == PathStyle::Windows ? unicodeLower(key) : key;
}

bool keyInside(std::string_view key, std::string_view parentKey, PathStyle style) {
  // Equal keys are not inside each other. The size test also keeps the index in the last line
  // within key.
  if (parentKey.empty() || key.size() <= parentKey.size()) return false;
  if (key.compare(0, parentKey.size(), parentKey) != 0) return false;
  const char sep = separator(style);
  // A root key ("C:\", "/") already ends in the separator.
  if (parentKey.back() == sep) return true;
  // Stops a shared prefix from passing as a parent: "/data2" has "2" where "/data" would need a
  // separator.
  return key[parentKey.size()] == sep;
}

}  // namespace platform
