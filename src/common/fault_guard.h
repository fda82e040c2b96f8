// Turns any exception thrown below an entry point (a reader, an
// extraction) into an error value named by it ("extract panic: ...").
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "common/error.h"

namespace common {

template <class Fn>
auto guardFaults(std::string_view prefix, Fn&& fn) -> decltype(fn()) {
  try {
    return std::forward<Fn>(fn)();
  } catch (const std::exception& e) {
    return fail(std::string(prefix) + e.what());
  } catch (...) {
    return fail(std::string(prefix) + "unknown fault");
  }
}

}  // namespace common
