// Errors as values: every fallible operation returns Result<T>.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace common {

struct Error {
  std::string message;
  // What the caller may act on, when it is more than a message (0: nothing).
  // Layers define their own codes; wrap keeps it.
  int code = 0;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

// Wraps a lower layer's error with a short prefix ("init: " + cause).
inline std::unexpected<Error> wrap(std::string_view prefix, const Error& cause) {
  std::string m(prefix);
  m += cause.message;
  return std::unexpected(Error{std::move(m), cause.code});
}

}  // namespace common
