// Arbitrary text as a supervisor's dates, times and zones: a date MM-DD (--date, --from, --to),
// a full date YYYY-MM-DD (the journal's reports), a time HH:MM (--at) and zones "1,3,5"
// (--zones, the zone boxes of the web forms). What parses is in range and reads back the same
// from the text it is shown as; what does not is refused without a fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ferrow/data/data_files.h"
#include "ferrow/data/dates.h"
#include "ferrow/data/employee_fields.h"
#include "ferrow/journal/journal_log.h"

namespace {

using namespace ferrow;
using namespace ferrow::admin;

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckDate(std::string_view text) {
  const auto date = ParseDate(text);
  const auto day = ParseMonthDay(text);
  Check(date.has_value() == day.has_value());
  if (!day) return;
  Check(date->month >= 1 && date->month <= 12 && date->day >= 1 && date->day <= 31);
  Check(*day >= 1 && *day <= kLastDate);
  // The day as shown ("02-29/03-01" for the shared day: either half names it) reads back.
  const std::string shown = DayText(*day);
  Check(ParseMonthDay(shown.substr(0, shown.find('/'))) == day);
  if (*day == kSharedDay) Check(ParseMonthDay(shown.substr(shown.find('/') + 1)) == day);
}

void CheckIsoDate(std::string_view text) {
  const auto date = ParseIsoDate(text);
  if (!date) return;
  Check(date->ok());
  Check(ParseIsoDate(DateText(*date)) == date);
  const int day = DayNumber(*date);
  Check(day >= 1 && day <= kLastDate);
}

void CheckTime(std::string_view text) {
  const auto time = ParseHourMinute(text);
  if (!time) return;
  Check(time->hour >= 0 && time->hour <= 23 && time->minute >= 0 && time->minute <= 59);
  char shown[8];
  std::snprintf(shown, sizeof shown, "%02d:%02d", time->hour, time->minute);
  const auto again = ParseHourMinute(shown);
  Check(again && again->hour == time->hour && again->minute == time->minute);
}

void CheckZones(std::string_view text) {
  try {
    const ZoneSet zones = ParseZones(text);
    Check(std::any_of(zones.begin(), zones.end(), [](bool z) { return z; }));
  } catch (const AdminError& e) {
    Check(e.Code() == kExitUsage);  // a refusal as bad usage, never a failure
  }
}

// Two day numbers and a stored clock value taken from the first bytes.
void CheckNumbers(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return;
  const int from = 1 + ((data[0] << 8 | data[1]) % (kLastDate + 1));  // 366 too
  const int to = 1 + ((data[2] << 8 | data[3]) % (kLastDate + 1));
  const auto days = DayRange(from, to);
  if (from > kLastDate || to > kLastDate) {
    Check(days.empty());
  } else {
    Check(!days.empty() && days.front() == from && days.back() == to);
    Check(days.size() <= static_cast<std::size_t>(kLastDate));
    Check(std::none_of(days.begin(), days.end(), [](int d) { return d < 1 || d > kLastDate; }));
  }
  const int hundredths = data[1] % 100;
  const int minutes = HundredthsToMinutes(hundredths);
  Check(minutes >= 0 && minutes <= 59);
  Check(ParseHourMinute(ClockHHMM(data[0] % 24, hundredths)).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckDate(text);
  CheckIsoDate(text);
  CheckTime(text);
  CheckZones(text);
  CheckNumbers(data, size);
  return 0;
}
