// Path rules in both forms: the Windows form (backslash, drive letters,
// case-insensitive) and the POSIX form (slash, case-sensitive). The running
// program uses the native form; tests exercise both.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class PathStyle { Windows, Posix };

#ifdef _WIN32
inline constexpr PathStyle kNativeStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativeStyle = PathStyle::Posix;
#endif

inline char separator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

// The tail from the last "." that comes after the last "/" or "\", dot
// included, lower-cased (ASCII); empty when there is no such dot.
std::string extOf(std::string_view path);

// The last element of a path in the given form.
std::string_view baseName(std::string_view path, PathStyle style = kNativeStyle);

// Lexical clean-up: one separator between elements (the form's own), "."
// and ".." resolved, no trailing separator except on a root ("/", "C:\").
std::string cleanPath(std::string_view path, PathStyle style = kNativeStyle);

// dir and name joined by one separator, then cleaned.
std::string joinPath(std::string_view dir, std::string_view name, PathStyle style = kNativeStyle);

// True when path is one of the folders or lies under one. The Windows form
// compares without regard to case, the POSIX form exactly.
bool pathExcluded(std::string_view path, const std::vector<std::string>& folders,
                  PathStyle style = kNativeStyle);

// Folders that are never scanned below a root: tool and system folders
// anywhere (on POSIX every hidden folder), and operating-system folders
// directly below a drive root ("/" on Linux).
bool skipDir(std::string_view path, PathStyle style = kNativeStyle);

// Lower case by Unicode's simple mappings (UTF-8 in and out; invalid bytes
// kept as they are).
std::string unicodeLower(std::string_view s);

// The dedup key of an index root: cleaned and, in the Windows form,
// lower-cased by Unicode rules (the POSIX form keeps letter case).
std::string rootKey(std::string_view path, PathStyle style = kNativeStyle);

// True when key names a folder strictly inside the folder of parentKey
// (both keys from rootKey).
bool keyInside(std::string_view key, std::string_view parentKey, PathStyle style = kNativeStyle);

}  // namespace platform
