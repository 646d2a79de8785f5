/*
 * Dates the clock-out first, since that work date bounds the journal read, then adds up both
 * totals in one pass over the shifts.
 */
#include "ferrow/station/journal_hours.h"

#include "ferrow/data/timesheet.h"

namespace ferrow {
namespace {

constexpr std::string_view kTodayPrefix = "Today ";
constexpr std::string_view kWeekPrefix = " h \xFA Week ";  // code page 437's middle dot
constexpr std::string_view kHoursSuffix = " h";

}  // namespace

std::string HoursLineText(int today, int week) {
  return std::string(kTodayPrefix) + admin::HoursText(today) + std::string(kWeekPrefix) +
         admin::HoursText(week) + std::string(kHoursSuffix);
}

std::chrono::year_month_day WorkDateOf(const ClockReading& clock_out) {
  const std::chrono::year_month_day date{std::chrono::year{clock_out.year},
                                         std::chrono::month{static_cast<unsigned>(clock_out.month)},
                                         std::chrono::day{static_cast<unsigned>(clock_out.day)}};
  if (clock_out.hour >= kWorkDayStartHour) return date;
  // The step back goes through a day count, which carries it over month ends: 00:30 on 1 March
  // 2024 gives 29 February.
  return std::chrono::sys_days{date} - std::chrono::days{1};
}

std::optional<std::string> JournalHoursText(const std::filesystem::path& data_dir,
                                            const std::string& number,
                                            const ClockReading& clock_out,
                                            admin::JournalReadCost* cost) {
  if (!JournalIsOn(data_dir)) return std::nullopt;
  const admin::Date day = WorkDateOf(clock_out);
  const admin::JournalShifts read =
      admin::ReadRecentJournalShifts(data_dir, admin::WeekStart(day), day, cost);
  // A sum that lacks a shift would look like a true total, so one fault drops the whole line.
  if (!read.faults.empty()) return std::nullopt;
  int today = 0;
  int week = 0;
  for (const admin::JournalShift& shift : read.shifts) {
    if (shift.number != number) continue;
    week += shift.hundredths;
    // The work date's shifts count in both totals: 400 and 350 after 2475 earlier that week give
    // 750 and 3225.
    if (shift.work_date == day) today += shift.hundredths;
  }
  // With no matching shift this is still a line, with both totals zero.
  return HoursLineText(today, week);
}

}  // namespace ferrow
