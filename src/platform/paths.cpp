#include "platform/paths.h"

#include "common/utf8.h"

namespace platform {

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

}  // namespace platform
