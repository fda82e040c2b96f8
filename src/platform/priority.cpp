/*
 * Lowers the calling thread's scheduling priority and caps the processor time of the process.
 */
#include "platform/priority.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#include <sys/resource.h>
#endif

namespace platform {

void lowerToIdlePriority() {
#ifdef _WIN32
  ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_IDLE);
#else
  // On Linux both act on the calling thread only.
  ::setpriority(PRIO_PROCESS, 0, 19);
#ifdef SCHED_IDLE
  sched_param param{};
  // SCHED_IDLE accepts no static priority other than 0.
  param.sched_priority = 0;
  ::sched_setscheduler(0, SCHED_IDLE, &param);
#endif
#endif
}

void limitProcessorSeconds(int seconds) {
#ifndef _WIN32
  rlimit lim{};
  lim.rlim_cur = static_cast<rlim_t>(seconds);
  // The gap separates the two signals: with 60, SIGXCPU comes at 60 seconds and SIGKILL at 65.
  lim.rlim_max = static_cast<rlim_t>(seconds) + 5;
  ::setrlimit(RLIMIT_CPU, &lim);
#else
  (void)seconds;
#endif
}

}  // namespace platform
