// The local zone through mktime and localtime_r (honours TZ, and libfaketime in tests).
#include "ferrow/data/offset_changes.h"

#include <ctime>

#include "ferrow/data/calendar.h"

namespace ferrow {
namespace {

constexpr int kTmYearBase = 1900;

// The local UTC offset at the start of work day `day` of `year` (day 365 + 1 is January 1 next).
long OffsetAtStartOf(int year, int day) {
  int month = 0;
  int day_of_month = day;
  while (month < 12 && day_of_month > kMonthLengths[static_cast<std::size_t>(month)]) {
    day_of_month -= kMonthLengths[static_cast<std::size_t>(month)];
    ++month;
  }
  if (month == 12) {
    ++year;
    month = 0;
  }
  std::tm local{};
  local.tm_year = year - kTmYearBase;
  local.tm_mon = month;
  local.tm_mday = day_of_month;
  local.tm_hour = kWorkDayStartHour;
  local.tm_isdst = -1;
  const std::time_t instant = std::mktime(&local);
  std::tm read{};
  localtime_r(&instant, &read);
  return read.tm_gmtoff;
}

}  // namespace

long OffsetChangeAcross(int year, int day) {
  return OffsetAtStartOf(year, day + 1) - OffsetAtStartOf(year, day);
}

int FirstOffsetChange(int year, const std::vector<int>& days) {
  int day_year = year;
  for (std::size_t i = 1; i < days.size(); ++i) {
    if (days[i] < days[i - 1]) day_year = year - 1;  // the range wraps: its start is last year
  }
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (i > 0 && days[i] < days[i - 1]) day_year = year;
    if (OffsetAtStartOf(day_year, days[i]) != OffsetAtStartOf(day_year, days[i] + 1)) {
      return days[i];
    }
  }
  return 0;
}

}  // namespace ferrow
