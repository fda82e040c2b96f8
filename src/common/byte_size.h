// File sizes as the size filter and the command line write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace common {

inline constexpr int64_t kKiB = 1024, kMiB = 1024 * kKiB, kGiB = 1024 * kMiB;

// Sizes in bytes from min to max, both included; an unset end is open.
struct SizeRange {
  std::optional<int64_t> min, max;
  bool operator==(const SizeRange&) const = default;
};

// The size filter's fixed choices. They do not overlap: 100 KB itself is
// in 100 KB–1 MB, 1 MB itself in 100 KB–1 MB, 16 MB itself in 1–16 MB.
enum class SizePreset { Any, Under100K, From100KTo1M, From1MTo16M, Over16M };

SizeRange presetRange(SizePreset p);

// A count of bytes with an optional suffix K, M or G (powers of 1024, case
// ignored, "B" or "iB" after it allowed) and an optional decimal fraction
// before a suffix: 512, 100K, 1.5M, 2GB. Nothing for anything else,
// negative or beyond 2^62.
std::optional<int64_t> parseByteSize(std::string_view s);

}  // namespace common
