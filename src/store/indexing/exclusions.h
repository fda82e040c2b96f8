// What runs and live updates leave out: folders the user picked, and name
// patterns such as *.tmp, ~*, 备份* or */build/*.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"

namespace store {

struct Exclusions {
  std::vector<std::string> folders;   // with everything below them
  std::vector<std::string> patterns;  // * any run, ? one character, case ignored

  bool operator==(const Exclusions&) const = default;
};

// Replaced as a whole; readers hold a snapshot.
using ExcludeList = std::shared_ptr<const Exclusions>;

// A pattern against a text, both lower-cased: * matches any run of
// characters (separators too), ? exactly one character, not one byte.
bool globMatch(std::string_view pattern, std::string_view text);

// Whether a pattern is for whole paths: it holds a separator.
bool isPathPattern(std::string_view pattern);

// Whether path is left out: at or below an excluded folder; or a name
// pattern matches its name or the name of a folder it lies in; or a path
// pattern matches the path, or the path of one of its folders with a
// separator after it (so */build/* leaves the folder build out whole).
bool isExcluded(std::string_view path, const Exclusions& ex,
                platform::PathStyle style = platform::kNativeStyle);

// The same for a file whose folders were already let in (a scan's): only
// the patterns, on its name and its path. Nothing to do without patterns.
bool isFileExcluded(std::string_view path, const Exclusions& ex,
                    platform::PathStyle style = platform::kNativeStyle);

}  // namespace store
