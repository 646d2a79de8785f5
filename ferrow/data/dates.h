// Days and times as a supervisor types and reads them. A day is the station's day number, a
// day of a year without leap days (1..365; the slot tables also hold a day 366 that no date
// names); a date is written MM-DD. February 29 and March 1 are both day 60, so day 60 is shown
// as "02-29/03-01". Times are typed and shown as HH:MM; the files hold hundredths of an hour,
// and a stored value is shown as the minute that the station turns into it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::admin {

inline constexpr int kLastDate = 365;  // December 31; day 366 has no date
inline constexpr int kSharedDay = 60;  // February 29 and March 1

struct MonthDay {
  int month = 1;
  int day = 1;
};

// "MM-DD" (or "M-D"), 02-29 included. nullopt for anything else.
std::optional<MonthDay> ParseDate(std::string_view text);

// "MM-DD" to its day number; 02-29 gives 60.
std::optional<int> ParseMonthDay(std::string_view text);

// "MM-DD" of a day number; "02-29/03-01" for day 60 and "day N" outside 1..365.
std::string DayText(int day);

struct HourMinute {
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
};

// "HH:MM" (or "H:MM") on a 24-hour clock.
std::optional<HourMinute> ParseHourMinute(std::string_view text);

// The minute the station stores as `hundredths`; values it never stores come out as the
// nearest minute.
int HundredthsToMinutes(int hundredths);

// A stored clock value (hour, hundredths) as "HH:MM".
std::string ClockHHMM(int hour, int hundredths);

// The days from `from` to `to` in calendar order; when `from` comes after `to` the range runs
// across the new year (12-20 to 01-05). Day 366 is never part of a range.
std::vector<int> DayRange(int from, int to);

}  // namespace ferrow::admin
