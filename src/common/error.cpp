/*
 * Turns system error numbers into error values: a message for people and a code for callers to
 * branch on.
 */
#include "common/error.h"

#include <cerrno>
#include <cstring>

namespace common {

ErrorCode codeOfErrno(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS: return ErrorCode::NoAccess;
    case ENOSPC:
    case EDQUOT: return ErrorCode::DiskFull;
    case EIO: return ErrorCode::DiskError;
    // Other numbers, such as ENOENT, are told by the message alone.
    default: return ErrorCode::None;
  }
}

std::unexpected<Error> failErrno(std::string_view op, std::string_view path, int err) {
  std::string m(op);
  if (!path.empty()) {
    m += ' ';
    m += path;
  }
  m += ": ";
  m += std::strerror(err);
  return fail(std::move(m), codeOfErrno(err));
}

}  // namespace common
