// The employee's hours after a clock-out, from the journal when it is on: the shifts its
// clock-out events filed on their real dates (journal_report.h, the figures `ferrow-admin report`
// gives for full dates), on the clock-out's work date and in its ISO week from Monday up to that
// date, year ends and leap days included. Only the journal files' ends that the week needs are
// read (ReadRecentJournalShifts), so a punch costs the same after a year of journal as after a
// week. Without a journal the record's work days are all there is (EmployeeHoursText in
// punch.h).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "ferrow/data/calendar.h"
#include "ferrow/journal/journal_report.h"

namespace ferrow {

// "Today 7.50 h \xFA Week 32.25 h" (code page 437's middle dot), from hundredths of an hour.
std::string HoursLineText(int today, int week);

// The real date a clock-out at `clock_out` is filed under: its own date, or the day before
// for a clock-out before 05:00.
std::chrono::year_month_day WorkDateOf(const ClockReading& clock_out);

// The hours line of the employee whose events carry `number` (UTF-8, as stored) after a
// clock-out at `clock_out`, from the journal of `data_dir`; nullopt when the journal is off or
// what the week needs of it cannot be read or holds a line that is no event (the caller then
// counts the record's days). `cost`, when given, receives what was read.
std::optional<std::string> JournalHoursText(const std::filesystem::path& data_dir,
                                            const std::string& number,
                                            const ClockReading& clock_out,
                                            admin::JournalReadCost* cost = nullptr);

}  // namespace ferrow
