/*
 * Prepares employees, shifts and timesheets for the console's pages. RowOf first judges an open
 * clock-in by its time of day, and DateClockIns, run on those rows afterwards, replaces that mark
 * where the journal knows the date. SearchedRows filters and then sorts. The timesheet functions
 * reshape finished reports, putting paid hours in place of punched ones when rules apply. The
 * current time is passed in as `now`, so calls given the same reading agree on what today is.
 */
#include "ferrow/web/console_data.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "ferrow/data/dates.h"
#include "ferrow/data/zone_file.h"
#include "ferrow/journal/journal.h"
#include "ferrow/journal/journal_log.h"

namespace ferrow::admin::web {
namespace {

constexpr int kHundredthsPerDay = 2400;
constexpr std::int64_t kForgottenAfterSeconds = std::int64_t{kForgottenAfterHours} * 3600;

}  // namespace

bool ForgottenClockIn(int in_hour, int in_hundredths, const ClockReading& now) {
  const int at = ClockValue(now.hour, MinutesToHundredths(now.minute));
  int open = at - ClockValue(in_hour, in_hundredths);
  // A negative difference means the clock-in was yesterday: in at 2200 and now 650 gives -1550,
  // then 850, or 8.5 hours. The result stays under a day, so older clock-ins look shorter than
  // they are.
  if (open < 0) open += kHundredthsPerDay;
  return open > kForgottenAfterHundredths;
}

void DateClockIns(std::vector<EmployeeRow>& rows, const ClockInDates& dates,
                  const ClockReading& now) {
  // Formatting and parsing again gives `now` a utc_seconds to compare with the journal's. If that
  // fails, the rows keep their marks.
  const auto now_utc = ParseAt(FormatAt(now));
  if (!now_utc) return;
  for (EmployeeRow& row : rows) {
    if (!row.clocked_in) continue;
    const auto at = dates.ClockedInTime(row.number, row.in_hour, row.in_hundredths);
    if (!at) continue;
    row.forgotten = now_utc->utc_seconds - at->utc_seconds > kForgottenAfterSeconds;
    row.in_since = at->local;
  }
}

namespace {

std::string Folded(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    // Folds ASCII letters only; the bytes of other UTF-8 characters pass unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t begin = text.find_first_not_of(" \t", at);
    if (begin == std::string_view::npos) break;
    // For the last word find_first_of gives npos, the largest value, so min picks the end of the
    // text.
    const std::size_t end = std::min(text.find_first_of(" \t", begin), text.size());
    words.emplace_back(text.substr(begin, end - begin));
    at = end;
  }
  return words;
}

bool NumberBefore(const std::string& a, const std::string& b) {
  // Compares digit strings without converting them, so length can't overflow: "9" comes before
  // "10". Leading zeros count as length.
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace

bool MatchesSearch(const std::string& number, const std::string& name, std::string_view search) {
  const std::string folded_name = Folded(name);
  const std::string folded_number = Folded(number);
  // Without words the loop never runs and the row matches.
  for (const std::string& word : Words(Folded(search))) {
    if (!folded_number.starts_with(word) && folded_name.find(word) == std::string::npos) {
      return false;
    }
  }
  return true;
}

std::vector<EmployeeRow> SearchedRows(std::vector<EmployeeRow> rows, std::string_view search,
                                      EmployeeOrder order) {
  std::erase_if(rows, [&](const EmployeeRow& row) {
    return !MatchesSearch(row.number, row.FullName(), search);
  });
  if (order == EmployeeOrder::kName) {
    std::ranges::stable_sort(rows, [](const EmployeeRow& a, const EmployeeRow& b) {
      const auto key = [](const EmployeeRow& r) {
        return std::pair{Folded(r.last), Folded(r.first)};
      };
      return key(a) < key(b);
    });
  } else {
    std::ranges::stable_sort(rows, [](const EmployeeRow& a, const EmployeeRow& b) {
      return NumberBefore(a.number, b.number);
    });
  }
  return rows;
}

EmployeeRow RowOf(const ops::Employee& employee, const ClockReading& now) {
  EmployeeRow row;
  // Assigns just the base part; in_since and exception keep their defaults.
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
  // A week across New Year gives a `from` greater than `to`.
  return {DayNumber(week.from), DayNumber(week.to)};
}

TimesheetData TimesheetDataOf(ops::DayReportResult&& report) {
  TimesheetData data{
      std::move(report.days), std::move(report.sheets), std::move(report.day_totals), {}};
  // Under the site's rules the page shows the hours to pay.
  if (report.range.rules.Any()) {
    for (EmployeeTimesheet& sheet : data.sheets) {
      // Overwrites the punched hours, so later readers of hundredths and total get paid hours
      // without knowing about rules. day_totals stays as the report gave it.
      for (TimesheetRow& row : sheet.rows) row.hundredths = row.paid;
      sheet.total = sheet.paid_total;
    }
  }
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
  // c_encoding counts Sunday as 0, so the shift makes Monday 0: Wednesday gives (3 + 6) % 7 = 2
  // days back, Sunday 6. Working in sys_days carries over month and year ends.
  const sys_days monday = today - days{(weekday{today}.c_encoding() + 6) % 7};
  return {Date{monday}, Date{monday + days{6}}};
}

RecentShifts RecentShiftsOf(const std::vector<ops::ShownPair>& pairs, const ClockReading& now) {
  using namespace std::chrono;
  const DateRange week = FullWeekOf(now);
  const Date today{year{now.year} / month{static_cast<unsigned>(now.month)} /
                   day{static_cast<unsigned>(now.day)}};
  const int today_number = DayNumber(today);
  const int into_week = static_cast<int>((sys_days{today} - sys_days{week.from}).count());
  RecentShifts shifts;
  // The first days by their dates: a day number may name two (02-29/03-01).
  const auto month_day = [](const Date& date) {
    char text[8];
    std::snprintf(text, sizeof text, "%02u-%02u", static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
    return std::string(text);
  };
  shifts.week_from = month_day(week.from);
  shifts.month_from =
      month_day(Date{year{now.year} / month{static_cast<unsigned>(now.month)} / day{1}});
  std::vector<std::pair<int, const ops::ShownPair*>> recent;  // (days back, pair)
  for (const ops::ShownPair& pair : pairs) {
    if (pair.day < 1 || pair.day > kLastDate) continue;  // day 366 names no date
    // Adding kLastDate keeps the remainder from going negative. With kLastDate at 365, today 3 and
    // pair day 364 give 4 days back.
    const int back = (today_number - pair.day + kLastDate) % kLastDate;
    if (back <= into_week) shifts.week += pair.worked;
    // On the 10th, 0 to 9 days back fall in this month. The most that can count is 30, below
    // kRecentDays, so pairs summed here are also listed.
    if (back < now.day) shifts.month += pair.worked;
    if (back < kRecentDays) {
      recent.emplace_back(back, &pair);
    } else {
      ++shifts.older;
    }
  }
  // Stable, so pairs of the same day keep their order in the record.
  std::ranges::stable_sort(recent, [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [back, pair] : recent) {
    shifts.rows.push_back({*pair, Date{sys_days{today} - days{back}}});
  }
  return shifts;
}

// The page shows one row per employee and period, its zones summed, with the hours to pay
// (the paid ones under the site's rules).
std::vector<HoursRow> PageRows(const ops::HoursReportResult& report) {
  const bool rules = report.report.rules.Any();
  std::vector<HoursRow> rows;
  for (const HoursRow& r : report.rows) {
    const int hours = rules ? r.paid : r.hundredths;
    // Merges neighbours only, so the report must keep an employee's rows for one period together.
    // Two zones of 300 and 500 become one row of 800.
    if (!rows.empty() && rows.back().number == r.number && rows.back().period == r.period) {
      rows.back().hundredths += hours;
      rows.back().overtime += r.overtime;
      continue;
    }
    rows.push_back(r);
    // The copy already carries its overtime, so only the hours are replaced.
    rows.back().hundredths = hours;
  }
  return rows;
}

JournalTimesheet JournalTimesheetOf(const ops::HoursReportResult& report) {
  // Filled by position: the two empty braces stand for names and faults, which the loops below
  // fill.
  JournalTimesheet sheet{PageRows(report), report.day_totals, {}, {}, report.report.overtime_after};
  for (const LogFault& f : report.faults) sheet.faults.push_back(LogFaultText(f));
  sheet.approved_periods = report.report.approved_periods;
  for (const auto& [number, names] : report.names) {
    sheet.names.emplace(number, names.first + " " + names.second);
  }
  return sheet;
}

}  // namespace ferrow::admin::web
