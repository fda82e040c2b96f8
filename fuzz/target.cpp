// The libFuzzer entry of one target; FUZZ_INPUT names its body in inputs.h.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FUZZ_INPUT(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
