// Replacing a file's content so that a crash never leaves it half written.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace platform {

// Writes bytes to PATH.tmp beside path, flushes it to the disk and renames it
// over path: readers see either the old content or the new, never a mix.
// beforeRename runs after the flush and before the rename (tests stop there).
// A stale PATH.tmp from an earlier crash is overwritten.
common::Status replaceFile(const std::string& path, std::string_view bytes,
                           const std::function<void()>& beforeRename = {});

}  // namespace platform
