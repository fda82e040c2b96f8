// Turns any exception thrown below an extraction entry point into an
// error value named by the entry point ("extract panic: ...").
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "common/error.h"

namespace extract {

template <class Fn>
auto guardFaults(std::string_view prefix, Fn&& fn) -> decltype(fn()) {
  try {
    return std::forward<Fn>(fn)();
  } catch (const std::exception& e) {
    return common::fail(std::string(prefix) + e.what());
  } catch (...) {
    return common::fail(std::string(prefix) + "unknown fault");
  }
}

}  // namespace extract
