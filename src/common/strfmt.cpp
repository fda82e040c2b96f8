/*
 * Formats through vsnprintf into a string as long as the result needs, strfmt handing its
 * arguments to vstrfmt, and escapes text for display in quotes.
 */
#include "common/strfmt.h"

#include <cstdarg>
#include <cstdio>

namespace common {

std::string vstrfmt(const char* fmt, va_list ap) {
  // The first vsnprintf uses up ap, so a second pass needs its own copy.
  va_list ap2;
  va_copy(ap2, ap);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  std::string out;
  // n leaves out the final NUL: 255 characters fit in small, 256 take the second pass. A negative
  // n gives an empty string.
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    out.assign(small, static_cast<size_t>(n));
  } else if (n >= 0) {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, ap2);
    out.resize(static_cast<size_t>(n));
  }
  va_end(ap2);
  return out;
}

std::string strfmt(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string out = vstrfmt(fmt, ap);
  va_end(ap);
  return out;
}

std::string quote(std::string_view s) {
  std::string out = "\"";
  // Unsigned, or bytes from 0x80 up could be negative and pass for control bytes; UTF-8 goes
  // through unescaped.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace common
