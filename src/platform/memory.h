// Process memory: what is in use, and handing freed memory back.
#pragma once

#include <cstdint>

namespace platform {

// Resident memory of the process in bytes (0 when unknown).
int64_t residentBytes();

// Returns memory the allocator holds but no longer uses to the system.
void releaseFreedMemory();

}  // namespace platform
