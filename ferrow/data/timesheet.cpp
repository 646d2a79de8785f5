/*
 * Turns the punch pairs filed in an employee record into hours per day and zone, and recognises a
 * clock-out that was filed but not finished. SumTimesheet collects the used pairs day by day,
 * hands malformed ones to the caller's handler, converts the rest to shifts and passes them all to
 * ApplyPayRules in one call before adding up rows and totals. HalfFiledClockOut works apart from
 * that, matching the open clock-in against the latest filed pair. The record is only read.
 */
#include "ferrow/data/timesheet.h"

#include <algorithm>
#include <map>
#include <utility>

#include "ferrow/data/calendar.h"
#include "ferrow/data/dates.h"
#include "ferrow/data/employee_fields.h"

namespace ferrow::admin {
namespace {

constexpr int kMaxHour = 23;
constexpr int kMaxHundredths = 98;
constexpr int kHundredthsPerDay = 2400;
constexpr int kMinutesPerHour = 60;
constexpr int kMinutesPerDay = 24 * kMinutesPerHour;

// An empty result means the time is valid. The messages spell out 23 and 98, so they must change
// along with the constants.
std::string TimeDefect(const char* which, int hour, int hundredths) {
  if (hour > kMaxHour) return std::string(which) + " hour " + std::to_string(hour) + " is over 23";
  if (hundredths > kMaxHundredths) {
    return std::string(which) + " hundredths " + std::to_string(hundredths) + " are over 98";
  }
  return "";
}

// A filed pair on its day, as the pay rules take it.
struct DayPair {
  int day = 0;
  int zone = 0;
  WorkedShift shift;
};

int MinuteOfDay(int hour, int hundredths) {
  return hour * kMinutesPerHour + HundredthsToMinutes(hundredths);
}

WorkedShift ShiftOf(const Pair& pair, std::chrono::sys_days date) {
  const int in = MinuteOfDay(pair.InHour(), pair.InHundredths());
  int out = MinuteOfDay(pair.OutHour(), pair.OutHundredths());
  // 22:00 to 06:00 gives 1320 and 360, and the out time becomes 1800. Equal times stay a shift of
  // zero length.
  if (out < in) out += kMinutesPerDay;  // a night shift, filed under the day it began
  return {
      date, in, out,
      WorkedHundredths(pair.InHour(), pair.InHundredths(), pair.OutHour(), pair.OutHundredths()),
      0};
}

}  // namespace

std::optional<Pair> UsedPair(const Record& record, int slot, int day) {
  const std::uint8_t zone = record[PairZoneOffset(slot, day)];
  if (PairZoneIsFree(zone)) return std::nullopt;
  // The bytes are copied unchecked; a caller that needs a plausible time must run PairDefect on
  // the result.
  Pair pair{slot, day, zone, {}};
  const std::size_t at = PunchPairOffset(slot, day);
  for (std::size_t i = 0; i < kPunchPairSize; ++i) pair.bytes[i] = record[at + i];
  return pair;
}

namespace {

constexpr int kClockValuesPerDay = 2400;
constexpr int kWorkDayStartValue = kWorkDayStartHour * 100;

// A clock value in the order of the work day it falls in: 05:00 first, 04:59 last.
int InWorkDayOrder(int value) {
  // 02:00 becomes 2600 and so sorts after 23:00 (2300).
  return value < kWorkDayStartValue ? value + kClockValuesPerDay : value;
}

// The pair of `day` whose clock-out is the latest.
std::optional<Pair> LatestPair(const Record& record, int day) {
  std::optional<Pair> latest;
  for (int s = 0; s < kSlots; ++s) {
    const auto pair = UsedPair(record, s, day);
    if (!pair) continue;
    const auto out = [](const Pair& p) {
      return InWorkDayOrder(p.OutHour() * 100 + p.OutHundredths());
    };
    // The strict comparison keeps the lower slot when two pairs have the same clock-out.
    if (!latest || out(*pair) > out(*latest)) latest = pair;
  }
  return latest;
}

}  // namespace

std::optional<Pair> HalfFiledClockOut(const Record& record, int today, int now_value) {
  const ClockInFields open = ReadClockIn(record);
  if (!open.IsOpen()) return std::nullopt;
  const int in = open.hour * 100 + open.hundredths;
  const auto explains = [&](const std::optional<Pair>& pair) {
    return pair && pair->zone == open.zone && pair->InHour() == open.hour &&
           pair->InHundredths() == open.hundredths;
  };
  // Only the latest pair is tested; an earlier pair with the same clock-in does not count. A
  // mismatch here still lets the day before be tried.
  if (auto pair = LatestPair(record, today); explains(pair)) return pair;
  const int yesterday = today == 1 ? kDays - 1 : today - 1;
  // With an open clock-in at 08:00, yesterday's pair is considered at 07:00 (700 < 800) but no
  // longer from 08:00 on.
  if (InWorkDayOrder(now_value) >= InWorkDayOrder(in)) return std::nullopt;
  if (auto pair = LatestPair(record, yesterday); explains(pair)) return pair;
  return std::nullopt;
}

std::string PairDefect(const Pair& pair) {
  if (pair.bytes[rec::kPairLength] != rec::kPairLengthValue) {
    return "length byte " + std::to_string(pair.bytes[rec::kPairLength]) + " is not 4";
  }
  std::string defect = TimeDefect("in", pair.InHour(), pair.InHundredths());
  // Only the first defect is reported: the out time is looked at once the in time has passed.
  if (defect.empty()) defect = TimeDefect("out", pair.OutHour(), pair.OutHundredths());
  return defect;
}

int WorkedHundredths(int in_hour, int in_hundredths, int out_hour, int out_hundredths) {
  const int worked = (out_hour * 100 + out_hundredths) - (in_hour * 100 + in_hundredths);
  // 22.50 to 6.25 is 625 - 2250 = -1625, plus 2400 gives 775. Equal times give 0, not 24 hours.
  return worked < 0 ? worked + kHundredthsPerDay : worked;
}

std::string HoursText(int hundredths) {
  // The padding turns 705 into "7.05" rather than "7.5". The value must not be negative, since %
  // would keep the sign.
  const std::string cents = std::to_string(hundredths % 100);
  return std::to_string(hundredths / 100) + "." + (cents.size() < 2 ? "0" : "") + cents;
}

EmployeeTimesheet SumTimesheet(std::size_t k, const Record& record, const TimesheetRange& range,
                               const PairDefectHandler& defect) {
  EmployeeTimesheet sheet{k,
                          KeptNumber(record),
                          Utf8(DecodeText(record, rec::kFirst)),
                          Utf8(DecodeText(record, rec::kLast)),
                          {},
                          0,
                          0,
                          0,
                          IsRemoved(record)};
  std::vector<DayPair> pairs;
  for (std::size_t i = 0; i < range.days.size(); ++i) {
    const int day = range.days[i];
    // When no date is given, the day number counted from 1970-01-01 stands in, which keeps
    // consecutive days consecutive. The overload that takes only days relies on this.
    const std::chrono::sys_days date =
        i < range.dates.size() ? range.dates[i] : std::chrono::sys_days{std::chrono::days{day}};
    // Marks where this day's pairs begin, so that the sort below leaves earlier days in place.
    const std::size_t first = pairs.size();
    for (int slot = 0; slot < kSlots; ++slot) {
      const auto pair = UsedPair(record, slot, day);
      if (!pair) continue;
      if (const std::string d = PairDefect(*pair); !d.empty()) {
        defect(*pair, d);
        continue;
      }
      pairs.push_back({day, pair->zone, ShiftOf(*pair, date)});
    }
    // The rules look at a day's shifts in the order worked (the gap between two of them).
    std::stable_sort(
        pairs.begin() + static_cast<std::ptrdiff_t>(first), pairs.end(),
        [](const DayPair& a, const DayPair& b) { return a.shift.in_minute < b.shift.in_minute; });
  }
  std::vector<WorkedShift> shifts;
  shifts.reserve(pairs.size());
  // shifts[i], paid[i] and pairs[i] belong together by index, so the order of pairs must not
  // change from here on.
  for (const DayPair& p : pairs) shifts.push_back(p.shift);
  const std::vector<PaidShift> paid = ApplyPayRules(shifts, range.rules);
  // Keyed by the day's position, not its number, so a range of days 365, 1 lists 365 first.
  std::map<std::pair<std::size_t, int>, TimesheetRow> rows;  // (index of the day, zone)
  std::map<int, std::size_t> day_index;
  // emplace keeps the first position of a day listed twice; its pairs were collected twice and all
  // add to the same row.
  for (std::size_t i = 0; i < range.days.size(); ++i) day_index.emplace(range.days[i], i);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    // The first pair of a day and zone creates the row with zero sums, so days without valid pairs
    // get no row.
    TimesheetRow& row = rows[{day_index[pairs[i].day], pairs[i].zone}];
    row.day = pairs[i].day;
    row.zone = pairs[i].zone;
    row.hundredths += pairs[i].shift.punched;
    row.paid += paid[i].paid;
    row.overtime += paid[i].overtime;
  }
  for (const auto& [key, row] : rows) {
    sheet.rows.push_back(row);
    sheet.total += row.hundredths;
    sheet.paid_total += row.paid;
    sheet.overtime_total += row.overtime;
  }
  return sheet;
}

EmployeeTimesheet SumTimesheet(std::size_t k, const Record& record, const std::vector<int>& days,
                               const PairDefectHandler& defect) {
  return SumTimesheet(k, record, TimesheetRange{days, {}, {}}, defect);
}

}  // namespace ferrow::admin
