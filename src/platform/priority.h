// Work that must never be in the way of the user: the calling thread (and
// the threads it starts after) gets the processor only when nothing else
// wants it.
#pragma once

namespace platform {

// SCHED_IDLE and the lowest nice value on Linux, THREAD_PRIORITY_IDLE on
// Windows. Best effort: a system that refuses leaves the priority as it was.
void lowerToIdlePriority();

// Ends the calling process (SIGXCPU, then SIGKILL) once it has used this
// many seconds of processor time. Work at idle priority may wait a long
// time for a processor on a busy machine; only the time it computes says
// that it runs away. No limit under Windows.
void limitProcessorSeconds(int seconds);

}  // namespace platform
