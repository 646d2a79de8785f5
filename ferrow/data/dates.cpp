// Dates go through the station's own DayOfYear, so that a typed date and a punch filed on that
// date give the same day number.
#include "ferrow/data/dates.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "ferrow/data/calendar.h"

namespace ferrow::admin {
namespace {

constexpr int kMinutesPerHour = 60;
constexpr int kFebruary = 2;

// One or two decimal digits, the whole of `text` (from_chars alone would take "-3").
std::optional<int> SmallNumber(std::string_view text) {
  // At most two characters are let through, so the value stays within 0 to 99 and cannot overflow.
  if (text.empty() || text.size() > 2) return std::nullopt;
  if (text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Splits "A<sep>B" into two small numbers.
std::optional<std::pair<int, int>> SplitPair(std::string_view text, char sep) {
  // Cuts at the first separator. A second one stays in the right half, where SmallNumber refuses
  // it, so "1-2-3" gives nullopt.
  const auto at = text.find(sep);
  if (at == std::string_view::npos) return std::nullopt;
  const auto a = SmallNumber(text.substr(0, at));
  const auto b = SmallNumber(text.substr(at + 1));
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

std::string TwoDigits(int a, char sep, int b) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d%c%02d", a, sep, b);
  return text;
}

}  // namespace

std::optional<MonthDay> ParseDate(std::string_view text) {
  const auto md = SplitPair(text, '-');
  if (!md) return std::nullopt;
  const auto [month, day] = *md;
  // SmallNumber lets 0 through, hence the lower bounds. The month must be known to be in range
  // before it indexes kMonthLengths below.
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  const bool leap_day = month == kFebruary && day == 29;
  if (day > kMonthLengths[month - 1] && !leap_day) return std::nullopt;
  return MonthDay{month, day};
}

std::optional<int> ParseMonthDay(std::string_view text) {
  const auto date = ParseDate(text);
  if (!date) return std::nullopt;
  return Calendar::DayOfYear(date->month, date->day);
}

std::string DayText(int day) {
  if (day < 1 || day > kLastDate) return "day " + std::to_string(day);
  if (day == kSharedDay) return "02-29/03-01";
  int month = 1;
  // Takes off whole months until the rest fits: 61 less 31 and 28 leaves 2 in month 3, "03-02".
  // The range check above keeps month within the table.
  while (day > kMonthLengths[month - 1]) {
    day -= kMonthLengths[month - 1];
    ++month;
  }
  return TwoDigits(month, '-', day);
}

std::optional<HourMinute> ParseHourMinute(std::string_view text) {
  const auto hm = SplitPair(text, ':');
  // The colon and what follows must be three characters long: "7:05" passes, "7:5" does not.
  if (!hm || text.size() - text.find(':') != 3) return std::nullopt;  // minutes take 2 digits
  const auto [hour, minute] = *hm;
  if (hour > 23 || minute >= kMinutesPerHour) return std::nullopt;
  return HourMinute{hour, minute};
}

int HundredthsToMinutes(int hundredths) {
  // Inverts MinutesToHundredths by trying each minute, so its rounding need not be repeated here;
  // the lowest matching minute wins.
  for (int m = 0; m < kMinutesPerHour; ++m) {
    if (MinutesToHundredths(m) == hundredths) return m;
  }
  const int nearest = static_cast<int>(std::lround(hundredths * kMinutesPerHour / 100.0));
  // Unmatched, 100 works out at 60, which is not a minute of the hour, and is held at 59.
  return nearest < kMinutesPerHour ? nearest : kMinutesPerHour - 1;
}

std::string ClockHHMM(int hour, int hundredths) {
  return TwoDigits(hour, ':', HundredthsToMinutes(hundredths));
}

std::vector<int> DayRange(int from, int to) {
  std::vector<int> days;
  if (from < 1 || from > kLastDate || to < 1 || to > kLastDate) return days;
  // The end is tested after the push, so equal ends give one day. Days wrap from 365 to 1 (364 to
  // 2 gives 364, 365, 1, 2), and since both ends are within 1..365 the loop reaches `to`.
  for (int d = from;; d = d == kLastDate ? 1 : d + 1) {
    days.push_back(d);
    if (d == to) break;
  }
  return days;
}

}  // namespace ferrow::admin
