// Whole-file reading with the operating system's reason on failure.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "common/error.h"

namespace platform {

// No limit on the bytes read: for files that are not indexed.
inline constexpr int64_t kNoReadLimit = std::numeric_limits<int64_t>::max();

// Reads the whole file; the error reads "open PATH: reason" or "read PATH: reason".
common::Result<std::string> readWholeFile(const std::string& path);

// Reads the file, but never more than maxBytes + 1 bytes whatever it grows
// to meanwhile: a file found longer than maxBytes fails with code TooBig
// ("read PATH: larger than N bytes").
common::Result<std::string> readFileUpTo(const std::string& path, int64_t maxBytes);

// Why the file cannot be opened for reading now (the errno value: ENOENT
// for one deleted or moved away, EACCES without the right), or nothing
// when it can.
std::optional<int> whyUnreadable(const std::string& path);

// The error of a file found longer than maxBytes.
std::unexpected<common::Error> tooBig(const std::string& path, int64_t maxBytes);

}  // namespace platform
