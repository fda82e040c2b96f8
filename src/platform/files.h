// Whole-file reading with the operating system's reason on failure.
#pragma once

#include <string>

#include "common/error.h"

namespace platform {

// Reads the whole file; the error reads "open PATH: reason" or "read PATH: reason".
common::Result<std::string> readWholeFile(const std::string& path);

}  // namespace platform
