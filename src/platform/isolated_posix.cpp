#include "platform/isolated.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <algorithm>
#include <exception>

#include "common/strfmt.h"

// Present only in sanitizer builds; a fuzzer sets it to save the input
// that killed the process.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace platform {
namespace {

// The child's answer: one status byte ('+' result, '-' error message)
// followed by the payload.
void writeAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::write(fd, s.data() + off, s.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

[[noreturn]] void childMain(int fd, const std::function<std::string()>& work) {
  // A fault the child contains is no fault of the parent's.
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
  std::string answer;
  try {
    std::string result = work();
    answer.reserve(result.size() + 1);
    answer += '+';
    answer += result;
  } catch (const std::exception& e) {
    answer = '-';
    answer += e.what();
  } catch (...) {
    answer = "-unknown fault";
  }
  writeAll(fd, answer);
  ::_exit(0);  // no atexit handlers or stdio flushes of the parent's state
}

}  // namespace

common::Result<std::string> runIsolated(const std::function<std::string()>& work, int timeoutSeconds) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return common::fail(std::string("pipe: ") + std::strerror(errno));
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int err = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return common::fail(std::string("fork: ") + std::strerror(err));
  }
  if (pid == 0) {
    ::close(fds[0]);
    childMain(fds[1], work);
  }
  ::close(fds[1]);
  std::string answer;
  char buf[65536];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) return common::fail("timed out");
  if (WIFSIGNALED(status)) return common::fail(common::strfmt("ended by signal %d", WTERMSIG(status)));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty()) {
    return common::fail(common::strfmt("exited with status %d", WIFEXITED(status) ? WEXITSTATUS(status) : -1));
  }
  if (answer[0] == '-') return common::fail(answer.substr(1));
  return answer.substr(1);
}

}  // namespace platform
