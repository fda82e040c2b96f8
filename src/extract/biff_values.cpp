// Display text of numeric cells: RK numbers, date formats and the plain
// decimal form.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>

#include "common/strfmt.h"
#include "common/utf8.h"
#include "extract/biff.h"

namespace extract {
namespace {

// Turns stored cell numbers into the text a reader sees. rkValue unpacks the packed form,
// isDateFormat classifies a number format, and formatNumber takes both results and picks date,
// integer or decimal text. Nothing here keeps state between calls.
constexpr std::array<uint16_t, 24> kDateFormatIds{14, 15, 16, 17, 18, 19, 20, 21, 22, 27, 28, 29,
                                                  30, 31, 32, 33, 34, 35, 36, 45, 46, 47, 50, 57};

// Day 0 of date serial numbers.
constexpr std::chrono::sys_days kExcelEpoch{std::chrono::year{1899} / 12 / 30};

std::string formatDate(double x) {
  using namespace std::chrono;
  const double days = std::floor(x);
  const double frac = x - days;
  sys_time<minutes> t = kExcelEpoch + std::chrono::days{static_cast<int64_t>(days)};
  const bool withTime = frac > 0.0007;
  // Rounds to the nearest minute. The day is derived after this step because rounding can carry:
  // 45292.9999 becomes 45293, midnight.
  if (withTime) t += minutes{static_cast<int64_t>(frac * 24 * 60 + 0.5)};
  const sys_days day = floor<std::chrono::days>(t);
  const year_month_day ymd{day};
  std::string out = common::strfmt("%04d/%02u/%02u", static_cast<int>(ymd.year()),
                                   static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  if (withTime) {
    const auto m = duration_cast<minutes>(t - day).count();
    out += common::strfmt(" %02d:%02d", static_cast<int>(m / 60), static_cast<int>(m % 60));
  }
  return out;
}

}  // namespace

// Bit 1 picks a signed 30-bit integer over the top 30 bits of a double; bit 0 divides by 100. So
// 49383 (12345 * 4 + 3) gives 123.45.
double rkValue(uint32_t rk) {
  double v;
  if (rk & 2) {
    v = static_cast<int32_t>(rk) >> 2;
  } else {
    v = std::bit_cast<double>(static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32);
  }
  if (rk & 1) v /= 100;
  return v;
}

bool isDateFormat(uint16_t formatId, const std::map<uint16_t, std::string>& formats) {
  if (std::find(kDateFormatIds.begin(), kDateFormatIds.end(), formatId) != kDateFormatIds.end()) return true;
  auto it = formats.find(formatId);
  if (it == formats.end()) return false;
  // Literal text in quotes and [..] sections (colours, elapsed hours,
  // locales) says nothing about dates.
  std::string kept;
  bool quoted = false, bracketed = false;
  for (char c : common::asciiLower(it->second)) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '[') {
      bracketed = true;
    } else if (c == ']') {
      bracketed = false;
    } else if (!quoted && !bracketed) {
      kept += c;
    }
  }
  // The text is lower-case by now, so YY matches too. "[h]:mm" leaves ":mm" and is no date.
  for (std::string_view p : {"yy", "dd", "h:", "hh"}) {
    if (kept.find(p) != std::string::npos) return true;
  }
  return false;
}

std::string formatNumber(bool isDate, double x) {
  // Both bounds are exclusive; a date-styled number outside them prints as a plain number. 45292.5
  // gives "2024/01/01 12:00".
  if (isDate && x > 20000 && x < 90000) return formatDate(x);
  if (x == std::floor(x) && std::fabs(x) < 1e15) return common::strfmt("%lld", static_cast<long long>(x));
  // Rounding to ten decimals drops binary noise: 0.1 + 0.2 prints as 0.3.
  const double r = std::round(x * 1e10) / 1e10;
  if (std::isnan(r)) return "NaN";
  if (std::isinf(r)) return r > 0 ? "+Inf" : "-Inf";
  std::array<char, 512> buf;
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), r, std::chars_format::fixed);
  return std::string(buf.data(), res.ptr);
}

}  // namespace extract
