/*
 * Reads the resident page count from /proc and asks glibc to return free heap pages.
 */
#include <malloc.h>
#include <unistd.h>

#include <cstdio>

#include "platform/memory.h"

namespace platform {

int64_t residentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long long size = 0, resident = 0;
  int n = std::fscanf(f, "%lld %lld", &size, &resident);
  std::fclose(f);
  if (n != 2) return 0;
  // statm counts pages: 100 pages of 4096 bytes give 409600.
  return static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE);
}

void releaseFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace platform
