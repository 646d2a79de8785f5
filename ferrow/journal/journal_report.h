// Hours from the journal: the shifts its clock-out events filed, each on its real work date
// (with the year), summed per employee and day or per ISO week (Monday first), with the hours
// above a weekly limit as overtime. A clock-out whose change failed (a `failed` event names
// it) counts nothing. A shift counts the real time between its clock-in and clock-out events
// (each carries its UTC offset), so a shift across a clock change counts the hours worked. The text
// and CSV of the report are ferrow-admin's (admin/report_text.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ferrow/data/pay_rules.h"
#include "ferrow/journal/journal_log.h"

namespace ferrow::admin {

struct JournalShift {
  std::string number;  // as stored, UTF-8
  Date work_date;
  int hundredths = 0;  // hours worked, in hundredths: real time when its clock-in is journaled
  bool late = false;   // the head office flagged its event as late
  bool clock_change = false;  // its real length differs from its wall-clock length
  int clock_hundredths = 0;   // its wall-clock length
  int zone = 0;               // 0 where unknown
  // As stamped: what pay rules round (none: not rounded).
  std::optional<StoredClock> in = std::nullopt;
  std::optional<StoredClock> out = std::nullopt;
};

struct JournalShifts {
  std::vector<JournalShift> shifts;  // in time order
  std::vector<LogFault> faults;
  // The pairs of these days the records held when the journal began (its last journal-start or
  // demo): filed before it, they have no events and count nothing here.
  std::size_t filed_before_journal = 0;
  std::optional<Date> journal_began;  // the local date of that beginning
};

// The shifts worked from `from` to `to` (work dates, both included).
JournalShifts ReadJournalShifts(const std::filesystem::path& data_dir, const Date& from,
                                const Date& to);

// What a read of the journal's end did, for benchmarks and tests.
struct JournalReadCost {
  std::size_t files = 0;
  std::uint64_t bytes_read = 0;
};

// The same shifts as ReadJournalShifts, read from each journal file's end back only as far as
// the days need (the first day's events and the clock-ins their clock-outs close: about 30 hours
// before it), so that a punch costs the same after a year of journal as after a week. The hash
// chain is not checked (a file's end cannot be, verify does) and a line that is no event among
// those read is a fault; the journal's beginning is not looked for (filed_before_journal 0,
// journal_began empty).
JournalShifts ReadRecentJournalShifts(const std::filesystem::path& data_dir, const Date& from,
                                      const Date& to, JournalReadCost* cost = nullptr);

enum class ReportBy { kDay, kWeek };

struct HoursRow {
  std::string number;
  std::string period;         // "2026-12-31", or "2026-W53"
  Date first, last;           // the period's first and last day
  int hundredths = 0;         // as punched
  int overtime = 0;           // of the paid hours, the ones above the limits
  bool late = false;          // a shift of it is late at the head office
  bool clock_change = false;  // a shift of these hours spans a change of the clock
  int zone = 0;
  int paid = 0;                         // under the pay rules, overtime included
  bool removed = false;                 // no employee holds the number now
  bool changed_after_approval = false;  // a shift of it journaled after its period's approval
};

// One row per employee, day (or ISO week) and zone, employees in number order, periods in time
// order, zones ascending; paid under `rules`.
std::vector<HoursRow> SumHours(const std::vector<JournalShift>& shifts, ReportBy by,
                               const PayRules& rules);
// The same with no rule but the weekly limit, in hundredths.
std::vector<HoursRow> SumHours(const std::vector<JournalShift>& shifts, ReportBy by,
                               std::optional<int> overtime_after);

// What a report by full dates covers, its options checked.
struct HoursReport {
  Date from, to;
  ReportBy by = ReportBy::kDay;
  std::optional<int> overtime_after;  // hundredths a week
  PayRules rules = {};                // the report's pay rules, the weekly limit among them
  // The approved pay periods (not reopened) the range overlaps, as the heading names them.
  std::vector<std::string> approved_periods = {};
};

// Checks the order of the dates, `by` ("day" or "week") and the weekly limit in hours (0 to
// 168; the rules hold it too); refuses anything else as bad usage.
HoursReport CheckHoursReport(const Date& from, const Date& to, const std::string& by,
                             std::optional<double> overtime_after);

// First and last name by employee number.
using EmployeeNames = std::map<std::string, std::pair<std::string, std::string>>;

// "2026-W53" and the Monday that begins that ISO week; the ISO year and week apart.
std::string IsoWeekText(const Date& date);
std::pair<int, int> IsoYearAndWeek(const Date& date);
Date WeekStart(const Date& date);

}  // namespace ferrow::admin
