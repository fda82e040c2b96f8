// Ranges of modification dates in local time, as the date filter offers
// them: whole local days, so that "today" starts at this midnight wherever
// the machine is and whatever daylight saving does.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace common {

struct Ymd {
  int year = 0, month = 0, day = 0;  // month 1-12, day 1-31
  bool operator==(const Ymd&) const = default;
};

// Modified at or after from and before before (Unix seconds); an unset end
// is open.
struct TimeRange {
  std::optional<int64_t> from, before;
  bool operator==(const TimeRange&) const = default;
};

enum class DatePreset { Any, Today, Last7Days, Last30Days, ThisYear, LastYear };

// The local day that holds the instant t.
Ymd localDay(int64_t t);

// The instant the local day starts, `shift` days after d (negative: before);
// nothing for a date that does not exist.
std::optional<int64_t> dayStart(Ymd d, int shift = 0);

// A strict ISO date, YYYY-MM-DD, of a day that exists.
std::optional<Ymd> parseIsoDate(std::string_view s);

// The range a preset stands for at the instant now: today, the last 7 or
// 30 days counting today, this calendar year, last calendar year.
TimeRange presetRange(DatePreset p, int64_t now);

// From the first day's start to the end of the last day; no last day means
// up to the end of today (the day of now).
TimeRange daysRange(Ymd first, std::optional<Ymd> last, int64_t now);

}  // namespace common
