/*
 * Turns the size filter's fixed choices and sizes typed by the user into byte counts. Both work in
 * powers of 1024, and parsing refuses a doubtful size rather than guessing.
 */
#include "common/byte_size.h"

#include <cctype>
#include <charconv>

namespace common {

SizeRange presetRange(SizePreset p) {
  switch (p) {
    case SizePreset::Any: return {};
    // Both ends are included, so neighbours differ by one byte: this one ends at 102399 and the
    // next begins at 102400.
    case SizePreset::Under100K: return {std::nullopt, 100 * kKiB - 1};
    case SizePreset::From100KTo1M: return {100 * kKiB, kMiB};
    case SizePreset::From1MTo16M: return {kMiB + 1, 16 * kMiB};
    case SizePreset::Over16M: return {16 * kMiB + 1, std::nullopt};
  }
  return {};
}

std::optional<int64_t> parseByteSize(std::string_view s) {
  size_t i = 0;
  auto digits = [&] {
    const size_t at = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(at, i - at);
  };
  const std::string_view whole = digits();
  std::string_view frac;
  if (i < s.size() && s[i] == '.') {
    ++i;
    frac = digits();
    if (frac.empty()) return std::nullopt;
  }
  // 18 digits always fit in an int64_t, so from_chars below cannot overflow.
  if (whole.empty() || whole.size() > 18 || frac.size() > 9) return std::nullopt;

  int64_t unit = 1;
  if (i < s.size()) {
    switch (std::tolower(static_cast<unsigned char>(s[i]))) {
      case 'k': unit = kKiB; break;
      case 'm': unit = kMiB; break;
      case 'g': unit = kGiB; break;
      // 0 marks a plain B, after which nothing may follow.
      case 'b': unit = 0; break;  // a plain "B": bytes
      default: return std::nullopt;
    }
    ++i;
    if (unit == 0) {
      unit = 1;
    } else {
      std::string_view rest = s.substr(i);
      // "1Ki" is refused, while "1K", "1KB" and "1KiB" are the same size.
      if (rest == "i" || rest == "I") return std::nullopt;
      if (rest.size() == 2 && (rest[0] == 'i' || rest[0] == 'I')) rest.remove_prefix(1);
      if (rest.size() == 1 && (rest[0] == 'b' || rest[0] == 'B')) rest.remove_prefix(1);
      if (!rest.empty()) return std::nullopt;
      i = s.size();
    }
  }
  if (i != s.size()) return std::nullopt;
  if (!frac.empty() && unit == 1) return std::nullopt;  // no fractions of a byte

  int64_t w = 0;
  std::from_chars(whole.data(), whole.data() + whole.size(), w);
  constexpr int64_t kCap = int64_t{1} << 62;
  // Dividing the cap avoids overflowing in the product.
  if (w > kCap / unit) return std::nullopt;
  int64_t bytes = w * unit;
  // 1.5M gives 1048576 + 5 * 1048576 / 10 = 1572864. The division rounds down: 0.3K is 307.
  if (!frac.empty()) {
    int64_t f = 0, scale = 1;
    std::from_chars(frac.data(), frac.data() + frac.size(), f);
    for (size_t k = 0; k < frac.size(); ++k) scale *= 10;
    // unit ≤ 2^30 and f < 10^9: the product fits in 63 bits.
    bytes += f * unit / scale;
  }
  // The fraction can still pass the cap, as in 4294967296.5G.
  if (bytes > kCap) return std::nullopt;
  return bytes;
}

}  // namespace common
