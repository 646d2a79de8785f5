// Timesheet arithmetic: the punch pairs filed in a record, their hours and the sums per
// employee, day and zone. A pair's hours are its out time minus its in time, plus 24 hours when
// the out time is the smaller (a night shift, filed under the day it began), in hundredths of
// an hour as stored; sums stay in whole hundredths. A pair that cannot be a station's (a length
// byte other than 4, an hour over 23, hundredths over 98) is left out and reported. The text
// and CSV of a timesheet are ferrow-admin's (admin/timesheet.h).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ferrow/data/pay_rules.h"
#include "ferrow/data/record_layout.h"

namespace ferrow::admin {

// One filed punch pair: its place, its zone and its five bytes.
struct Pair {
  int slot = 0;
  int day = 0;
  std::uint8_t zone = 0;
  std::array<std::uint8_t, kPunchPairSize> bytes{};

  int InHour() const { return bytes[rec::kPairInHour]; }
  int InHundredths() const { return bytes[rec::kPairInHundredths]; }
  int OutHour() const { return bytes[rec::kPairOutHour]; }
  int OutHundredths() const { return bytes[rec::kPairOutHundredths]; }
};

// The pair of slot s on day d; nullopt when its pair-zone byte marks the slot free.
std::optional<Pair> UsedPair(const Record& record, int slot, int day);

// A clock-out cut short between filing its pair and clearing the clock-in leaves the open
// clock-in equal (time and zone) to the clock-in of its pair. The pair that explains the open
// clock-in so: the latest pair (by its clock-out, in work-day order) of work day `today`, or of
// the day before while the time now (`now_value`, hour * 100 + hundredths) is still before that
// clock-in's time in today's order (from then on a real clock-in of today may look the same);
// nullopt when there is none or nobody is clocked in.
std::optional<Pair> HalfFiledClockOut(const Record& record, int today, int now_value);

// What makes a pair one the station cannot have written; empty when nothing.
std::string PairDefect(const Pair& pair);

// A shift longer than this (16 hours) is a mistyped clock-out far more often than a real one.
inline constexpr int kLongestShiftHundredths = 1600;

// Hundredths of an hour from in to out; a smaller out time is on the next day.
int WorkedHundredths(int in_hour, int in_hundredths, int out_hour, int out_hundredths);

// "7.50" for 750 hundredths.
std::string HoursText(int hundredths);

struct TimesheetRow {
  int day = 0;
  int zone = 0;
  int hundredths = 0;  // as punched
  int paid = 0;        // under the pay rules, overtime included
  int overtime = 0;    // of the paid hundredths, those above the limits
};

struct EmployeeTimesheet {
  std::size_t record = 0;
  std::string number;  // UTF-8, as every text here; a removed employee's as it was
  std::string first;
  std::string last;
  std::vector<TimesheetRow> rows;  // in the order of the days, zones ascending within a day
  int total = 0;                   // punched
  int paid_total = 0;
  int overtime_total = 0;
  bool removed = false;
};

// zone_names[z - 1] names zone z (UTF-8).
using ZoneNames = std::array<std::string, kZoneCount>;

using PairDefectHandler = std::function<void(const Pair& pair, const std::string& defect)>;

// What the sums count: the days in range order, the date of each (the work days and ISO weeks
// the pay rules count) and the rules.
struct TimesheetRange {
  std::vector<int> days;
  std::vector<std::chrono::sys_days> dates;  // dates[i] is days[i]'s
  PayRules rules = {};
};

// Sums record k's pairs over the range's days, one row per day and zone with hours; the days
// alone: without rules.
EmployeeTimesheet SumTimesheet(std::size_t k, const Record& record, const std::vector<int>& days,
                               const PairDefectHandler& defect);
EmployeeTimesheet SumTimesheet(std::size_t k, const Record& record, const TimesheetRange& range,
                               const PairDefectHandler& defect);

}  // namespace ferrow::admin
