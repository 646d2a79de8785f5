#include "ferrow/web/console_data.h"

#include <chrono>

#include "ferrow/data/dates.h"
#include "ferrow/data/zone_file.h"
#include "ferrow/journal/journal.h"
#include "ferrow/journal/journal_log.h"

namespace ferrow::admin::web {
namespace {

constexpr int kHundredthsPerDay = 2400;
constexpr std::int64_t kForgottenAfterSeconds = std::int64_t{12} * 3600;

}  // namespace

bool ForgottenClockIn(int in_hour, int in_hundredths, const ClockReading& now) {
  const int at = ClockValue(now.hour, MinutesToHundredths(now.minute));
  int open = at - ClockValue(in_hour, in_hundredths);
  if (open < 0) open += kHundredthsPerDay;
  return open > kForgottenAfterHundredths;
}

void DateClockIns(std::vector<EmployeeRow>& rows, const ClockInDates& dates,
                  const ClockReading& now) {
  const auto now_utc = ParseAt(FormatAt(now));
  if (!now_utc) return;
  for (EmployeeRow& row : rows) {
    if (!row.clocked_in) continue;
    const auto at = dates.ClockedInAt(row.number, row.in_hour, row.in_hundredths);
    if (at) row.forgotten = now_utc->utc_seconds - *at > kForgottenAfterSeconds;
  }
}

EmployeeRow RowOf(const ops::Employee& employee, const ClockReading& now) {
  EmployeeRow row;
  static_cast<ops::Employee&>(row) = employee;
  row.forgotten = row.clocked_in && ForgottenClockIn(row.in_hour, row.in_hundredths, now);
  return row;
}

std::vector<EmployeeRow> RowsOf(const std::vector<ops::Employee>& employees,
                                const ClockReading& now, bool only_clocked_in) {
  std::vector<EmployeeRow> rows;
  for (const ops::Employee& e : employees) {
    if (e.removed || (only_clocked_in && !e.clocked_in)) continue;
    rows.push_back(RowOf(e, now));
  }
  return rows;
}

DayRangeChoice WeekOf(const ClockReading& now) {
  const DateRange week = FullWeekOf(now);
  return {DayNumber(week.from), DayNumber(week.to)};
}

TimesheetData TimesheetDataOf(const ops::DayReportResult& report) {
  TimesheetData data{report.days, report.sheets, report.day_totals, {}};
  for (const ops::LeftOutPair& p : report.left_out) {
    data.defects.push_back("record " + std::to_string(p.record) + " (number " + p.listed_number +
                           "), " + DayText(p.day) + " slot " + std::to_string(p.slot) +
                           ": punch pair " + p.defect + "; left out");
  }
  return data;
}

DateRange FullWeekOf(const ClockReading& now) {
  using namespace std::chrono;
  const sys_days today{year{now.year} / month{static_cast<unsigned>(now.month)} /
                       day{static_cast<unsigned>(now.day)}};
  const sys_days monday = today - days{(weekday{today}.c_encoding() + 6) % 7};
  return {Date{monday}, Date{monday + days{6}}};
}

JournalTimesheet JournalTimesheetOf(const ops::HoursReportResult& report) {
  JournalTimesheet sheet{report.rows, report.day_totals, {}, {}};
  for (const LogFault& f : report.faults) sheet.faults.push_back(LogFaultText(f));
  for (const auto& [number, names] : report.names) {
    sheet.names.emplace(number, names.first + " " + names.second);
  }
  return sheet;
}

}  // namespace ferrow::admin::web
