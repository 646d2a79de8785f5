// What the console's pages show beyond what the operations answer: which open clock-ins are
// forgotten, and a range of timesheets. Nothing here knows HTTP or HTML, and no lock outlives
// the call that reads.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ferrow/data/calendar.h"
#include "ferrow/data/data_files.h"
#include "ferrow/data/employee_fields.h"
#include "ferrow/data/timesheet.h"
#include "ferrow/journal/clock_in_dates.h"
#include "ferrow/journal/journal_report.h"
#include "ferrow/ops/employee.h"
#include "ferrow/ops/exceptions.h"
#include "ferrow/ops/hours_report.h"
#include "ferrow/ops/report.h"
#include "ferrow/ops/show.h"

namespace ferrow::admin::web {

// A request that meets a lock held longer than this (by a stopped program) fails with a message
// instead of keeping a worker thread.
inline constexpr std::chrono::seconds kConsoleLockWait{5};

// An open clock-in older than the station's longest shift is taken as a forgotten clock-out,
// as the exceptions list takes it.
inline constexpr int kForgottenAfterHours = static_cast<int>(ops::kDefaultMaxShiftHours);
inline constexpr int kForgottenAfterHundredths = kForgottenAfterHours * 100;

// Whether an open clock-in at this time of day has been open longer than kForgottenAfterHours
// at `now`.
// The record keeps no date, so the clock-in is taken as the latest past moment with that time.
bool ForgottenClockIn(int in_hour, int in_hundredths, const ClockReading& now);

// An employee as the console lists it.
struct EmployeeRow : ops::Employee {
  bool forgotten = false;
  std::optional<ClockReading> in_since;  // the open clock-in with its date, when journaled
  bool exception = false;                // an exception of this employee is open
};

// Marks each clocked-in row whose clock-in the journal dates over kForgottenAfterHours before
// `now`, and unmarks one it dates later; a row the journal knows nothing of keeps the mark that its
// time of day gives. A row the journal dates gets the clock-in's date and time.
void DateClockIns(std::vector<EmployeeRow>& rows, const ClockInDates& dates,
                  const ClockReading& now);

// The employee, marked forgotten when clocked in longer than kForgottenAfterHours by the time
// of day.
EmployeeRow RowOf(const ops::Employee& employee, const ClockReading& now);

// The employees not removed, in file order; `only_clocked_in` keeps those clocked in.
std::vector<EmployeeRow> RowsOf(const std::vector<ops::Employee>& employees,
                                const ClockReading& now, bool only_clocked_in);

// Whether an employee is one a supervisor searched for: every word of the search is the
// start of the number or a part of the name, letters in either case. An empty search finds
// everyone.
bool MatchesSearch(const std::string& number, const std::string& name, std::string_view search);

enum class EmployeeOrder { kNumber, kName };

// The rows that match the search, in the order chosen: numbers as numbers (shorter first), names
// by last and then first name, letters in either case; ties keep file order.
std::vector<EmployeeRow> SearchedRows(std::vector<EmployeeRow> rows, std::string_view search,
                                      EmployeeOrder order);

// How many days back the employee page lists the shifts of.
inline constexpr int kRecentDays = 31;

// A pair of the record and the date its day number names now.
struct RecentShift {
  ops::ShownPair pair;
  Date date;
};

// The shifts of an employee's record that the page lists, and the hours of this week and month.
struct RecentShifts {
  std::vector<RecentShift> rows;  // the last kRecentDays days, the latest first
  std::size_t older = 0;          // the pairs of earlier days, not listed
  int week = 0;                   // hundredths from Monday to today
  int month = 0;                  // hundredths from the first of the month to today
  std::string week_from;          // MM-DD
  std::string month_from;
};

// The record's pairs (by day number, as show gives them) as of `now`: a day number names the
// latest day on or before today with that number.
RecentShifts RecentShiftsOf(const std::vector<ops::ShownPair>& pairs, const ClockReading& now);

struct DayRangeChoice {
  int from = 1;
  int to = 1;
};

// Monday to Sunday of the week of `now`, as day numbers.
DayRangeChoice WeekOf(const ClockReading& now);

struct TimesheetData {
  std::vector<int> days;
  std::vector<EmployeeTimesheet> sheets;
  std::vector<int> day_totals;  // hundredths of all employees per day, in the order of `days`
  std::vector<std::string> defects;
};

// The report's data for the page, each pair left out named by its record.
// The sheets move: a page of 10,000 employees is not copied.
TimesheetData TimesheetDataOf(ops::DayReportResult&& report);

// With the journal on, timesheets come from its clock-out events, with the real year.
struct DateRange {
  Date from;
  Date to;
};

// Monday to Sunday of the week of `now`.
DateRange FullWeekOf(const ClockReading& now);

struct JournalTimesheet {
  std::vector<HoursRow> rows;                    // as `report` by full dates sums them
  std::vector<std::pair<Date, int>> day_totals;  // every day of the range, hundredths
  std::map<std::string, std::string> names;  // employee number to full name, for those in the file
  std::vector<std::string> faults;
  std::optional<int> overtime_after;  // the weekly limit, hundredths, when one is set
  // The approved pay periods (not reopened) the range overlaps, in words.
  std::vector<std::string> approved_periods = {};
};

// The report by full dates as the page shows it, each journal fault in words.
JournalTimesheet JournalTimesheetOf(const ops::HoursReportResult& report);

}  // namespace ferrow::admin::web
