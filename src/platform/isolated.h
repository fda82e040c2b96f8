// Runs a piece of work in a child process, so that a crash inside a
// third-party library it calls (a segmentation fault cannot be caught)
// ends only the child, and the memory the library takes goes with it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "common/error.h"

namespace platform {

// Calls work in a child process and returns the bytes it returned. An
// exception in work comes back as an error with its message; a child that
// dies comes back as "ended by signal N" or "exited with status N". A child
// still running after timeoutSeconds (it may loop) is killed: "timed out".
// A child found waiting on a lock (one that another thread of the parent
// held when it was forked, which nothing will release) is killed and work
// runs again in a new child, a few times at most: "stuck on a lock".
//
// With memoryBudget > 0 the child may take at most that many bytes of
// memory beyond what it holds when forked; an allocation past it fails
// (std::bad_alloc, or an abort in a library that does not check), which
// ends only the child. Sanitizer builds keep memory of their own beside
// every allocation (and freed memory for a while): there the budget is
// doubled.
//
// Within a StopScope on the calling thread, a child still running when the
// scope's flag is set is killed as well: "stopped".
common::Result<std::string> runIsolated(const std::function<std::string()>& work, int timeoutSeconds,
                                        int64_t memoryBudget = 0);

// Gives the isolated work this thread starts while the scope lives a stop
// flag (the program ending). Per thread, so that the readers between the
// caller and runIsolated need not carry it; scopes nest.
class StopScope {
 public:
  explicit StopScope(const std::atomic<bool>* stop);
  ~StopScope();
  StopScope(const StopScope&) = delete;
  StopScope& operator=(const StopScope&) = delete;

 private:
  const std::atomic<bool>* outer_;
};

}  // namespace platform
