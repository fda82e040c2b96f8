/*
 * Converts between instants and local calendar days, and builds the date filter's ranges from
 * them. dayStart is the centre: parsing uses it to prove that a day exists, and the ranges use its
 * shift to count in days.
 */
#include "common/date_range.h"

#include <charconv>
#include <ctime>

namespace common {

Ymd localDay(int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::optional<int64_t> dayStart(Ymd d, int shift) {
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.year < 1900 || d.year > 9999) {
    return std::nullopt;
  }
  std::tm check{};
  check.tm_year = d.year - 1900;
  check.tm_mon = d.month - 1;
  check.tm_mday = d.day;
  check.tm_hour = 12;  // noon never falls in a daylight-saving gap
  check.tm_isdst = -1;
  // mktime turns February 30, 2023 into March 2, so a changed day or month shows that the date
  // does not exist.
  if (std::mktime(&check) == -1 || check.tm_mday != d.day || check.tm_mon != d.month - 1) {
    return std::nullopt;  // 2月30日 and the like roll over
  }
  // mktime normalises the day count across months and years.
  std::tm tm{};
  tm.tm_year = d.year - 1900;
  tm.tm_mon = d.month - 1;
  // Shifting the day, not adding 86400 seconds, stays right when a day has 23 or 25 hours. March
  // 3, 2023 with shift -6 is day -3, which becomes February 25.
  tm.tm_mday = d.day + shift;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == -1) return std::nullopt;
  return static_cast<int64_t>(t);
}

std::optional<Ymd> parseIsoDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  auto num = [&](size_t at, size_t len, int& out) {
    // Checked digit by digit because from_chars would accept a minus sign.
    for (size_t i = at; i < at + len; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
    }
    return std::from_chars(s.data() + at, s.data() + at + len, out).ec == std::errc();
  };
  Ymd d;
  if (!num(0, 4, d.year) || !num(5, 2, d.month) || !num(8, 2, d.day)) return std::nullopt;
  if (!dayStart(d)) return std::nullopt;
  return d;
}

TimeRange presetRange(DatePreset p, int64_t now) {
  const Ymd today = localDay(now);
  switch (p) {
    case DatePreset::Any: return {};
    case DatePreset::Today: return {dayStart(today), std::nullopt};
    // Today is one of the seven days, hence -6.
    case DatePreset::Last7Days: return {dayStart(today, -6), std::nullopt};
    case DatePreset::Last30Days: return {dayStart(today, -29), std::nullopt};
    case DatePreset::ThisYear: return {dayStart({today.year, 1, 1}), std::nullopt};
    case DatePreset::LastYear:
      return {dayStart({today.year - 1, 1, 1}), dayStart({today.year, 1, 1})};
  }
  return {};
}

TimeRange daysRange(Ymd first, std::optional<Ymd> last, int64_t now) {
  // The end is excluded, so it is the midnight after the last day.
  return {dayStart(first), dayStart(last.value_or(localDay(now)), 1)};
}

}  // namespace common
