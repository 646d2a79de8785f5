// Local time through localtime_r (honours TZ, and libfaketime in end-to-end tests); the work
// day applies the 05:00 rule by stepping the date back one day.
#include "ferrow/data/calendar.h"

#include <time.h>

#include <chrono>

namespace ferrow {

ClockReading MakeReading(int year, int month, int day, int hour, int minute, int second,
                         int hundredths) {
  const std::chrono::year_month_day ymd{std::chrono::year{year},
                                        std::chrono::month{static_cast<unsigned>(month)},
                                        std::chrono::day{static_cast<unsigned>(day)}};
  // sys_days follows the real calendar, so leap days count for the weekday although work days
  // ignore them.
  const std::chrono::weekday wd{std::chrono::sys_days{ymd}};
  return {year, month, day, static_cast<int>(wd.c_encoding()), hour, minute, second, hundredths, 0};
}

ClockReading SystemClock::Now() const {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  // tm counts years from 1900 and months from 0, hence the two additions below.
  localtime_r(&now.tv_sec, &local);
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_wday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(now.tv_nsec / 10'000'000),
          static_cast<int>(local.tm_gmtoff)};
}

// The factor lies just above 5/3 so that truncation keeps exact values: 3 minutes give 5.001, thus
// 5.
int MinutesToHundredths(int minute) { return static_cast<int>(minute * kHundredthsPerMinute); }

int ClockValue(int hour, int hundredths) { return hour * 100 + hundredths; }

std::uint8_t HourOf(int clock_value) { return static_cast<std::uint8_t>(clock_value / 100); }

// 1750 splits into hour 17 and 1750 - 1700 = 50 hundredths.
std::uint8_t HundredthsOf(int clock_value) {
  return static_cast<std::uint8_t>(clock_value - 100 * HourOf(clock_value));
}

std::string ClockText(int hour, int hundredths) {
  return std::to_string(hour) + ":" + std::to_string(hundredths);
}

// Seconds are dropped: 17:30:59 gives 1750.
int ClockValueOf(const ClockReading& reading) {
  return ClockValue(reading.hour, MinutesToHundredths(reading.minute));
}

int WorkDayOf(const ClockReading& reading) {
  int d = reading.day;
  int m = reading.month;
  if (reading.hour < kWorkDayStartHour) --d;
  // Day 0 means the step left the month: March 1 at 03:00 becomes February 28, day 59, and January
  // 1 becomes December 31, day 365.
  if (d == 0) {
    m = m == 1 ? 12 : m - 1;
    d = kMonthLengths[static_cast<std::size_t>(m - 1)];
  }
  return Calendar::DayOfYear(m, d);
}

// The reference is to the kept reading, so the next Read or WorkDay changes what it shows; copy it
// to keep it.
const ClockReading& Calendar::Read() {
  reading_ = clock_.Now();
  return reading_;
}

int Calendar::WorkDay() { return WorkDayOf(Read()); }

int Calendar::DayOfYear(int month, int day) {
  int days = 0;
  // The bound of 12 keeps the index inside the table for a larger month.
  for (int m = 1; m < month && m <= 12; ++m) days += kMonthLengths[m - 1];
  return days + day;
}

}  // namespace ferrow
