// Errors as values: every fallible operation returns Result<T>.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace common {

// What a caller may act on beyond the message. Every code of every layer
// is here, so that no error is recognised by its text.
enum class ErrorCode {
  None,
  DamagedIndex,  // the index file is damaged or not a database at all
  OtherRun,      // another index run holds the index
  ShortTerms,    // a query-syntax search with terms the index cannot match
  TooBig,        // a file found past the size limit while being read
  BadQuery,      // the query text cannot be parsed (query syntax, pattern)
  NoAccess,      // no right to read or write there, or a read-only disk
  DiskFull,      // no space left on the disk
  DiskError,     // the disk failed a read or a write
  Busy,          // another program holds the index locked
  TooLong,       // a query longer than a search takes
};

// The code for a system error number (errno): a cause the window can name.
ErrorCode codeOfErrno(int err);

struct Error {
  std::string message;
  ErrorCode code = ErrorCode::None;  // wrap keeps it
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message, ErrorCode code = ErrorCode::None) {
  return std::unexpected(Error{std::move(message), code});
}

// A failed system call: "op path: strerror", with the code of err.
std::unexpected<Error> failErrno(std::string_view op, std::string_view path, int err);

// Wraps a lower layer's error with a short prefix ("init: " + cause).
inline std::unexpected<Error> wrap(std::string_view prefix, const Error& cause) {
  std::string m(prefix);
  m += cause.message;
  return std::unexpected(Error{std::move(m), cause.code});
}

}  // namespace common
