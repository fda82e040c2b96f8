// Path rules in both forms: the Windows form (backslash, drive letters,
// case-insensitive) and the POSIX form (slash, case-sensitive). The running
// program uses the native form; tests exercise both.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class PathStyle { Windows, Posix };

#ifdef _WIN32
inline constexpr PathStyle kNativeStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativeStyle = PathStyle::Posix;
#endif

// The tail from the last "." that comes after the last "/" or "\", dot
// included, lower-cased (ASCII); empty when there is no such dot.
std::string extOf(std::string_view path);

// The last element of a path in the given form.
std::string_view baseName(std::string_view path, PathStyle style = kNativeStyle);

}  // namespace platform
