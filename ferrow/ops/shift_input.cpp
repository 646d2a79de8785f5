/*
 * Turns the typed parts of a shift command into checked values and moves shifts between those
 * values and a record's bytes. The slot tables know a day number but no year, so a date is
 * accepted only while it is the latest one its slots can stand for. Times are kept as an hour and
 * hundredths of an hour. Bad input throws, so a value that comes back has passed its check.
 */
#include "ferrow/ops/shift_input.h"

#include <chrono>

#include "ferrow/data/dates.h"
#include "ferrow/data/employee_fields.h"

namespace ferrow::ops {
namespace {

using admin::Date;
using std::chrono::days;
using std::chrono::sys_days;

constexpr int kDaysInAYear = 366;  // enough to reach every day number back

Date Today(const ClockReading& now) {
  return Date{std::chrono::year{now.year}, std::chrono::month{static_cast<unsigned>(now.month)},
              std::chrono::day{static_cast<unsigned>(now.day)}};
}

bool IsLeapDay(const Date& d) {
  return d.month() == std::chrono::February && d.day() == std::chrono::day{29};
}

// The latest date on or before `today` that names the same slots as `date`.
Date LatestWithDayOf(const Date& date, const Date& today) {
  const int day = admin::DayNumber(date);
  sys_days d{today};
  // The walk starts at today, so the first match is the latest. Day numbers repeat each year, and
  // 366 steps back cover a leap year too.
  for (int back = 0; back <= kDaysInAYear; ++back, d -= days{1}) {
    if (admin::DayNumber(Date{d}) == day) return Date{d};
  }
  return date;
}

// On 2025-03-10 the day 12-24 gives 2024-12-24, as this year's is still to come. 02-29 may lie
// outside the days searched, and then nothing is returned.
std::optional<Date> LatestMonthDay(const admin::MonthDay& md, const Date& today) {
  sys_days d{today};
  for (int back = 0; back <= kDaysInAYear; ++back, d -= days{1}) {
    const Date date{d};
    if (static_cast<unsigned>(date.month()) == static_cast<unsigned>(md.month) &&
        static_cast<unsigned>(date.day()) == static_cast<unsigned>(md.day)) {
      return date;
    }
  }
  return std::nullopt;
}

// A whole minute never gives more than 98 hundredths: 59 of 60 minutes is 98.3, cut to 98.
bool IsStoredTime(const StoredClock& t) {
  return t.hour >= 0 && t.hour <= 23 && t.hundredths >= 0 && t.hundredths <= 98;
}

// Braced lists refuse to narrow an int to a byte by themselves, so WriteShift needs the cast
// spelled out.
std::uint8_t Byte(int value) { return static_cast<std::uint8_t>(value); }

}  // namespace

ShiftDate ParseShiftDate(std::string_view text, const ClockReading& now) {
  const Date today = Today(now);
  const std::string quoted = "--date \"" + std::string(text) + "\"";
  std::optional<Date> date = admin::ParseIsoDate(text);
  if (!date) {
    const auto md = admin::ParseDate(text);
    if (!md) admin::BadUsage(quoted + ": give the work day as MM-DD or YYYY-MM-DD");
    date = LatestMonthDay(*md, today);
    if (!date) admin::BadUsage(quoted + ": no such date in the last year");
  }
  if (sys_days{*date} > sys_days{today}) {
    admin::BadUsage(quoted + " is after today (" + admin::DateText(today) + ")");
  }
  const Date latest = LatestWithDayOf(*date, today);
  // Both days share one day number. For 2024-02-29 asked in June 2024 the walk back meets 03-01
  // first, one day later, and the date is still accepted; without this it would be refused as over
  // a year old.
  const bool same_day60 =
      IsLeapDay(*date) && sys_days{latest} == sys_days{*date} + days{1};  // 02-29 and 03-01
  if (sys_days{latest} != sys_days{*date} && !same_day60) {
    admin::BadUsage(quoted + " is more than a year back: its day's slots hold " +
                    admin::DateText(latest) + " now");
  }
  // The date is returned as typed, 02-29 included, while the day number picks the slots.
  return {*date, admin::DayNumber(*date)};
}

StoredClock ParseShiftTime(std::string_view text, std::string_view option) {
  const auto at = admin::ParseHourMinute(text);
  if (!at) {
    admin::BadUsage(std::string(option) + " \"" + std::string(text) +
                    "\": give the time as HH:MM (00:00 to 23:59)");
  }
  // 08:30 is kept as hour 8 and 50 hundredths.
  return {at->hour, MinutesToHundredths(at->minute)};
}

int ParseSlot(std::string_view text) {
  // Exactly one digit is taken, so "07" and "+3" are refused along with an empty text.
  if (text.size() != 1 || text[0] < '0' || text[0] > '9') {
    admin::BadUsage("--slot \"" + std::string(text) + "\": give a slot 0 to " +
                    std::to_string(kSlots - 1) + ", as show lists it");
  }
  return text[0] - '0';
}

std::optional<int> ParseShiftZone(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return admin::ParseZone(*text);
}

int NewPairZone(const Record& record, const std::optional<int>& zone, const std::string& who) {
  // A zone that was given wins without a look at the record's flags.
  if (zone) return *zone;
  std::optional<int> only;
  int choosable = 0;
  for (int z = 1; z <= kZoneCount; ++z) {
    // Zones count from 1 and their flag bytes from 0, hence the z - 1.
    if (record[rec::kFlag.offset + z - 1] == 0) continue;
    ++choosable;
    only = z;
  }
  // `only` holds the last zone found, so it is the answer just when the count is 1. With flags for
  // zone 4 alone the result is 4; with 2 and 5 the user has to choose.
  if (choosable != 1) {
    admin::BadUsage(who + " may clock in to " +
                    (choosable == 0 ? "no zone" : "zones " + admin::ZonesText(record)) +
                    ": give the shift's zone with --zone Z");
  }
  return *only;
}

void CheckShiftLength(const std::string& who, const ShiftPair& pair, bool force) {
  const int worked = ShiftHundredths(pair);
  // Force does not lift this refusal; it covers only the length limit below, which a shift of
  // exactly 16 hours still meets.
  if (worked == 0) {
    admin::Fail(who + ": --in and --out are the same time, a shift of no length");
  }
  if (worked > admin::kLongestShiftHundredths && !force) {
    admin::Fail(who + ": a shift from " + admin::ClockHHMM(pair.in.hour, pair.in.hundredths) +
                " to " + admin::ClockHHMM(pair.out.hour, pair.out.hundredths) + " would be " +
                admin::HoursText(worked) +
                " hours, more than 16; check --in and --out, or give --force");
  }
}

void WriteShift(Record& record, int slot, int day, const ShiftPair& pair) {
  WritePunchPair(record, slot, day,
                 {Byte(pair.in.hour), Byte(pair.in.hundredths), Byte(pair.out.hour),
                  Byte(pair.out.hundredths)},
                 Byte(pair.zone));
}

int ShiftHundredths(const ShiftPair& pair) {
  // A stored pair may be damaged, so its times are tested before any arithmetic. The 0 returned
  // then is the same value as for a shift of no length.
  if (!IsStoredTime(pair.in) || !IsStoredTime(pair.out)) return 0;
  return admin::WorkedHundredths(pair.in.hour, pair.in.hundredths, pair.out.hour,
                                 pair.out.hundredths);
}

std::string ShiftText(const ShiftPair& pair) {
  return admin::ClockHHMM(pair.in.hour, pair.in.hundredths) + " to " +
         admin::ClockHHMM(pair.out.hour, pair.out.hundredths) + ", zone " +
         std::to_string(pair.zone);
}

ShiftDay ShiftDayOf(const ShiftResult& result) { return {result.day, result.date, result.slot}; }

ShiftTarget ParseShiftTarget(std::string_view number, std::string_view date, std::string_view slot,
                             const ClockReading& now) {
  // Reads no record: whether the slot is in use is known only when UsedShift looks at it inside
  // the change.
  ShiftTarget target;
  target.number = admin::ToEmployeeNumber(number);
  target.date = ParseShiftDate(date, now);
  target.slot = ParseSlot(slot);
  target.who = Who(target.number);
  return target;
}

// Fills in only what the arguments tell; the old and new pairs are set once the record has been
// read.
ShiftResult ResultAbout(const ShiftTarget& target) {
  ShiftResult result;
  result.number = target.number;
  result.date = admin::DateText(target.date.date);
  result.day = target.date.day;
  result.slot = target.slot;
  return result;
}

ShiftPair UsedShift(const Record& record, const ShiftTarget& target) {
  const int slot = target.slot;
  const int day = target.date.day;
  const std::uint8_t zone = record[PairZoneOffset(slot, day)];
  // The zone byte alone decides whether a slot is used, so times left behind in a free slot are
  // never taken for a shift.
  if (PairZoneIsFree(zone)) {
    admin::Fail(target.who + ": slot " + std::to_string(slot) + " of " +
                admin::DateText(target.date.date) + " is empty (show lists the slots used)");
  }
  const std::uint8_t* bytes = record.data() + PunchPairOffset(slot, day);
  // The bytes are returned as stored, without a range check, so a damaged pair can still be shown,
  // changed or deleted.
  return {{bytes[rec::kPairInHour], bytes[rec::kPairInHundredths]},
          {bytes[rec::kPairOutHour], bytes[rec::kPairOutHundredths]},
          zone};
}

}  // namespace ferrow::ops
