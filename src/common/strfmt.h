// printf-style formatting into std::string (libstdc++ 12 has no <format>).
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace common {

[[gnu::format(printf, 1, 2)]] std::string strfmt(const char* fmt, ...);
[[gnu::format(printf, 1, 0)]] std::string vstrfmt(const char* fmt, va_list ap);

// Go-style %q: a double-quoted string with ", \ and control bytes escaped.
std::string quote(std::string_view s);

}  // namespace common
