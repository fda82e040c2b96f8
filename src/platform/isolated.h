// Runs a piece of work in a child process, so that a crash inside a
// third-party library it calls (a segmentation fault cannot be caught)
// ends only the child, and the memory the library takes goes with it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/error.h"

namespace platform {

// Calls work in a child process and returns the bytes it returned. An
// exception in work comes back as an error with its message; a child that
// dies comes back as "ended by signal N" or "exited with status N". A child
// still running after timeoutSeconds (it may loop, or wait on a lock that
// another thread of the parent held when it was forked) is killed:
// "timed out".
//
// With memoryBudget > 0 the child may take at most that many bytes of
// memory beyond what it holds when forked; an allocation past it fails
// (std::bad_alloc, or an abort in a library that does not check), which
// ends only the child. Sanitizer builds map memory for their own
// bookkeeping beside every allocation: there the budget is several times
// larger.
common::Result<std::string> runIsolated(const std::function<std::string()>& work, int timeoutSeconds,
                                        int64_t memoryBudget = 0);

}  // namespace platform
