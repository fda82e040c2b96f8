#include "platform/isolated.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <exception>
#include <mutex>
#include <new>

#include "common/strfmt.h"

// Present only in sanitizer builds; a fuzzer sets it to save the input
// that killed the process.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace platform {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The sanitizers' allocators (GCC 12's AddressSanitizer) are not locked
// across fork: a child forked while another thread held one of their locks
// waits forever. Sanitizer builds run one child at a time, so that the
// threads most likely to allocate meanwhile are waiting here.
std::mutex& sanitizedChildMutex() {
  static std::mutex m;
  return m;
}

// Shadow memory, quarantined frees and allocator metadata of a sanitizer
// build, per byte the program allocates.
constexpr int64_t kSanitizedBudgetFactor = 2;

// The process's data memory (heap and private writable mappings, what
// RLIMIT_DATA counts) in bytes; -1 when unknown. Reads /proc without
// allocating: the caller is a forked child.
int64_t dataBytes() {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buf[8192];
  size_t len = 0;
  for (ssize_t n; len < sizeof buf - 1 && (n = ::read(fd, buf + len, sizeof buf - 1 - len)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    len += static_cast<size_t>(n);
  }
  ::close(fd);
  buf[len] = '\0';
  const char* line = std::strstr(buf, "\nVmData:");
  if (!line) return -1;
  char* end = nullptr;
  const long long kb = std::strtoll(line + 8, &end, 10);
  if (end == line + 8 || kb < 0) return -1;
  return kb * 1024;
}

// Holds the child's data memory to what it has now and budget bytes more.
void limitMemory(int64_t budget) {
  if (budget <= 0) return;
  if (kSanitized) budget *= kSanitizedBudgetFactor;
  const int64_t now = dataBytes();
  if (now < 0) return;
  rlimit lim{};
  if (::getrlimit(RLIMIT_DATA, &lim) != 0) return;
  rlim_t want = static_cast<rlim_t>(now) + static_cast<rlim_t>(budget);
  if (lim.rlim_max != RLIM_INFINITY && want > lim.rlim_max) want = lim.rlim_max;
  if (lim.rlim_cur != RLIM_INFINITY && want > lim.rlim_cur) return;  // already held tighter
  lim.rlim_cur = want;
  ::setrlimit(RLIMIT_DATA, &lim);
}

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

[[noreturn]] void childMain(int fd, const std::function<std::string()>& work, int64_t memoryBudget) {
  // A fault the child contains is no fault of the parent's.
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
  limitMemory(memoryBudget);
  std::string answer;
  try {
    std::string result = work();
    answer.reserve(result.size() + 1);
    answer += '+';
    answer += result;
  } catch (const std::bad_alloc&) {
    answer = "-out of memory";
  } catch (const std::exception& e) {
    answer = '-';
    answer += e.what();
  } catch (...) {
    answer = "-unknown fault";
  }
  writeAll(fd, answer);
  ::_exit(0);  // no atexit handlers or stdio flushes of the parent's state
}

// True when the process waits on a futex: the child has one thread, so
// such a wait is on a lock that a thread of the parent held at the fork,
// and it never ends. False when it cannot be told.
bool waitsOnALock(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/wchan", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[128];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return false;
  buf[n] = '\0';
  return std::strstr(buf, "futex") != nullptr;
}

// How a child ended, beside what it answered.
enum class Ending { Exited, TimedOut, Stuck, Stopped };

// The stop flag of the innermost StopScope of this thread.
thread_local const std::atomic<bool>* tlStop = nullptr;

bool stopRequested() { return tlStop && tlStop->load(); }

// One child: its answer, its wait status and how it ended.
struct Run {
  std::string answer;
  int status = 0;
  Ending ending = Ending::Exited;
};

common::Result<Run> runOnce(const std::function<std::string()>& work,
                            std::chrono::steady_clock::time_point deadline, int64_t memoryBudget) {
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
    childMain(fds[1], work, memoryBudget);
  }
  ::close(fds[1]);
  Run run;
  char buf[65536];
  int lockedChecks = 0;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.ending = Ending::TimedOut;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 500)));
    if (ready < 0 && errno != EINTR) break;
    if (stopRequested()) {
      run.ending = Ending::Stopped;
      break;
    }
    if (ready == 0) {
      // Two looks half a second apart, both on a lock: it will not move.
      lockedChecks = waitsOnALock(pid) ? lockedChecks + 1 : 0;
      if (lockedChecks >= 2) {
        run.ending = Ending::Stuck;
        break;
      }
    }
    if (ready <= 0) continue;
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.answer.append(buf, static_cast<size_t>(n));
  }
  if (run.ending != Ending::Exited) ::kill(pid, SIGKILL);
  ::close(fds[0]);
  while (::waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
  }
  return run;
}

// Children stuck on a lock of the parent are forked again this many times.
constexpr int kStuckRetries = 3;

}  // namespace

StopScope::StopScope(const std::atomic<bool>* stop) : outer_(tlStop) { tlStop = stop; }
StopScope::~StopScope() { tlStop = outer_; }

common::Result<std::string> runIsolated(const std::function<std::string()>& work, int timeoutSeconds,
                                        int64_t memoryBudget) {
  if (stopRequested()) return common::fail("stopped");
  std::unique_lock<std::mutex> oneChild;
  if (kSanitized) oneChild = std::unique_lock(sanitizedChildMutex());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  common::Result<Run> run = common::fail("not run");
  for (int attempt = 0; attempt <= kStuckRetries; ++attempt) {
    run = runOnce(work, deadline, memoryBudget);
    if (!run || run->ending != Ending::Stuck || stopRequested()) break;
  }
  if (!run) return std::unexpected(run.error());
  if (run->ending == Ending::Stopped) return common::fail("stopped");
  if (run->ending == Ending::Stuck) return common::fail("stuck on a lock");
  if (run->ending == Ending::TimedOut) return common::fail("timed out");
  const int status = run->status;
  const std::string& answer = run->answer;
  if (WIFSIGNALED(status)) return common::fail(common::strfmt("ended by signal %d", WTERMSIG(status)));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty()) {
    return common::fail(common::strfmt("exited with status %d", WIFEXITED(status) ? WEXITSTATUS(status) : -1));
  }
  if (answer[0] == '-') return common::fail(answer.substr(1));
  return answer.substr(1);
}

}  // namespace platform
