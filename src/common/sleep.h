// Interruptible sleeps for background threads that must end promptly when
// their owner asks them to stop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace common {

// Sleeps until t unless stop is requested first; false when stopped.
inline bool sleepUntil(std::stop_token stop, std::chrono::steady_clock::time_point t) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  // The wait's result says only whether the predicate held, never whether
  // stop was requested: ask the token.
  cv.wait_until(lock, stop, t, [] { return false; });
  return !stop.stop_requested();
}

inline bool sleepFor(std::stop_token stop, std::chrono::milliseconds d) {
  return sleepUntil(stop, std::chrono::steady_clock::now() + d);
}

}  // namespace common
