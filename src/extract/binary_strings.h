// The strings pass: the last resort for formats without a reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "platform/files.h"

namespace extract {

// UTF-16 runs first, then 8-bit runs, each in file order, joined with "\n".
std::string BinaryStrings(std::string_view data);

// BinaryStrings over the whole file; fails only when the file cannot be
// read or is longer than maxBytes.
common::Result<std::string> binaryFileText(const std::string& path,
                                           int64_t maxBytes = platform::kNoReadLimit);

}  // namespace extract
