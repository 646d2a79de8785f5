#include "ferrow/web/console_data.h"

#include <chrono>

#include "ferrow/data/dates.h"
#include "ferrow/data/zone_file.h"
#include "ferrow/journal/journal.h"

namespace ferrow::admin::web {
namespace {

constexpr int kHundredthsPerDay = 2400;
constexpr std::int64_t kForgottenAfterSeconds = std::int64_t{12} * 3600;

EmployeeRow RowOf(std::size_t k, const Record& r, const ClockReading& now) {
  EmployeeRow row;
  row.record = k;
  row.number = NumberText(r);
  row.first = Utf8(DecodeText(r, rec::kFirst));
  row.last = Utf8(DecodeText(r, rec::kLast));
  for (int z = 1; z <= kZoneCount; ++z) row.zones[z - 1] = r[rec::kFlag.offset + z - 1] == 1;
  row.clocked_in = r[rec::kStatus.offset] != 0;
  row.zone = r[rec::kZone.offset];
  row.in_hour = r[rec::kTimeinHour.offset];
  row.in_hundredths = r[rec::kTimeinHundredths.offset];
  row.forgotten = row.clocked_in && ForgottenClockIn(row.in_hour, row.in_hundredths, now);
  return row;
}

EmployeeStore Employees(const DataDir& data) {
  LockWaits waits;
  waits.give_up = kConsoleLockWait;
  return EmployeeStore(data.EmployeePath(), waits);
}

int DayNumber(std::chrono::year_month_day date) {
  return Calendar::DayOfYear(static_cast<int>(static_cast<unsigned>(date.month())),
                             static_cast<int>(static_cast<unsigned>(date.day())));
}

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

std::vector<EmployeeRow> ReadEmployees(const DataDir& data, const ClockReading& now,
                                       bool only_clocked_in) {
  std::vector<EmployeeRow> rows;
  Employees(data).Scan(nullptr, [&](std::size_t k, const Record& r) {
    if (IsRemoved(r) || (only_clocked_in && r[rec::kStatus.offset] == 0)) return;
    rows.push_back(RowOf(k, r, now));
  });
  return rows;
}

ZoneNames ReadZoneNames(const DataDir& data) {
  ZoneNames names;
  try {
    const DecodedZoneNames read = DecodeZoneNames(ReadTcinitFile(data.TcinitPath()));
    for (int z = 1; z <= kZoneCount; ++z) names[z - 1] = Utf8(read.zone[z - 1]);
  } catch (const AdminError&) {
    // Shown by number; the Check page names the file's fault.
  }
  return names;
}

std::optional<EmployeeRow> FindEmployee(const DataDir& data, const std::string& number,
                                        const ClockReading& now) {
  const auto found = Employees(data).Find(
      nullptr, [&](std::span<const std::uint8_t> field) { return HoldsNumber(field, number); },
      [](std::size_t) {});
  if (!found) return std::nullopt;
  return RowOf(found->k, found->record, now);
}

DayRangeChoice WeekOf(const ClockReading& now) {
  using namespace std::chrono;
  const sys_days today{year{now.year} / month{static_cast<unsigned>(now.month)} /
                       day{static_cast<unsigned>(now.day)}};
  const sys_days monday = today - days{(weekday{today}.c_encoding() + 6) % 7};
  return {DayNumber(year_month_day{monday}), DayNumber(year_month_day{monday + days{6}})};
}

TimesheetData ReadTimesheets(const DataDir& data, const DayRangeChoice& range) {
  TimesheetData result;
  result.days = DayRange(range.from, range.to);
  result.day_totals.assign(result.days.size(), 0);
  Employees(data).Scan(nullptr, [&](std::size_t k, const Record& r) {
    result.sheets.push_back(
        SumTimesheet(k, r, result.days, [&](const Pair& p, const std::string& defect) {
          result.defects.push_back("record " + std::to_string(k) + " (number " + NumberText(r) +
                                   "), " + DayText(p.day) + " slot " + std::to_string(p.slot) +
                                   ": punch pair " + defect + "; left out");
        }));
  });
  // Days in range order; SumTimesheet gives the rows in that order.
  for (const EmployeeTimesheet& sheet : result.sheets) {
    std::size_t i = 0;
    for (const TimesheetRow& row : sheet.rows) {
      while (i < result.days.size() && result.days[i] != row.day) ++i;
      if (i < result.days.size()) result.day_totals[i] += row.hundredths;
    }
  }
  return result;
}

DateRange FullWeekOf(const ClockReading& now) {
  using namespace std::chrono;
  const sys_days today{year{now.year} / month{static_cast<unsigned>(now.month)} /
                       day{static_cast<unsigned>(now.day)}};
  const sys_days monday = today - days{(weekday{today}.c_encoding() + 6) % 7};
  return {Date{monday}, Date{monday + days{6}}};
}

JournalTimesheet ReadJournalTimesheet(const DataDir& data, const DateRange& range, ReportBy by,
                                      std::optional<int> overtime_after) {
  using std::chrono::sys_days;
  JournalTimesheet result;
  const JournalShifts read = ReadJournalShifts(data.dir, range.from, range.to);
  for (const LogFault& f : read.faults) result.faults.push_back(LogFaultText(f));
  result.rows = SumHours(read.shifts, by, overtime_after);
  std::map<sys_days, int> by_day;
  for (const JournalShift& shift : read.shifts)
    by_day[sys_days{shift.work_date}] += shift.hundredths;
  for (sys_days d{range.from}; d <= sys_days{range.to}; d += std::chrono::days{1}) {
    result.day_totals.emplace_back(Date{d}, by_day[d]);
  }
  for (const EmployeeRow& e : ReadEmployees(data, ClockReading{}, false)) {
    result.names.try_emplace(e.number, e.first + " " + e.last);
  }
  return result;
}

}  // namespace ferrow::admin::web
