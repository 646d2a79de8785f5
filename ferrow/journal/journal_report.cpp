#include "ferrow/journal/journal_report.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <utility>
#include <variant>

#include "ferrow/data/data_files.h"
#include "ferrow/data/timesheet.h"

namespace ferrow::admin {
namespace {

bool IsStoredTime(const StoredClock& t) {
  return t.hour >= 0 && t.hour <= 23 && t.hundredths >= 0 && t.hundredths <= 98;
}

std::optional<int> Worked(const ClockOutEvent& e) {
  if (!IsStoredTime(e.in) || !IsStoredTime(e.out)) return std::nullopt;
  return WorkedHundredths(e.in.hour, e.in.hundredths, e.out.hour, e.out.hundredths);
}

}  // namespace

HoursReport CheckHoursReport(const Date& from, const Date& to, const std::string& by,
                             std::optional<double> overtime_after) {
  if (std::chrono::sys_days{from} > std::chrono::sys_days{to}) {
    BadUsage("--from " + DateText(from) + " comes after --to " + DateText(to));
  }
  const bool weeks = by == "week";
  if (!weeks && by != "day") BadUsage("--by \"" + by + "\": give day or week");
  if (overtime_after && !weeks) BadUsage("--overtime-after needs --by week");
  HoursReport report{from, to, weeks ? ReportBy::kWeek : ReportBy::kDay, std::nullopt};
  if (overtime_after) {
    if (*overtime_after < 0 || *overtime_after > 168) {
      BadUsage("--overtime-after: give the hours of a week, 0 to 168");
    }
    report.overtime_after = static_cast<int>(std::lround(*overtime_after * 100));
  }
  return report;
}

JournalShifts ReadJournalShifts(const std::filesystem::path& data_dir, const Date& from,
                                const Date& to) {
  JournalShifts result;
  std::vector<std::pair<std::string, std::uint64_t>> keys;  // (file, seq) of each shift
  std::set<std::pair<std::string, std::uint64_t>> failed;
  std::vector<LogFault> unusable;  // clock-outs whose day or times no station writes
  result.faults = ForEachJournalEvent(data_dir, [&](const LoggedEvent& e) {
    const JournalEvent& event = e.event;
    if (const auto* f = std::get_if<FailedEvent>(&event.body)) {
      failed.insert({e.file.string(), f->of});
      return;
    }
    const auto* out = std::get_if<ClockOutEvent>(&event.body);
    if (out == nullptr) return;
    const auto worked = Worked(*out);
    if (out->day < 1 || !worked || !event.subject.number) {
      unusable.push_back({e.file, {e.line, "a clock-out without its day, times or number"}});
      return;
    }
    const Date date = WorkDate(event.at, out->day);
    if (std::chrono::sys_days{date} < std::chrono::sys_days{from} ||
        std::chrono::sys_days{date} > std::chrono::sys_days{to}) {
      return;
    }
    result.shifts.push_back({*event.subject.number, date, *worked});
    keys.emplace_back(e.file.string(), event.seq);
  });
  result.faults.insert(result.faults.end(), unusable.begin(), unusable.end());
  std::vector<JournalShift> kept;
  for (std::size_t i = 0; i < result.shifts.size(); ++i) {
    if (!failed.contains(keys[i])) kept.push_back(std::move(result.shifts[i]));
  }
  result.shifts = std::move(kept);
  return result;
}

Date WeekStart(const Date& date) {
  const std::chrono::sys_days d{date};
  const unsigned iso = std::chrono::weekday{d}.iso_encoding();  // Monday 1 .. Sunday 7
  return Date{d - std::chrono::days{iso - 1}};
}

std::string IsoWeekText(const Date& date) {
  // The ISO year is the year of the week's Thursday.
  const std::chrono::sys_days thursday =
      std::chrono::sys_days{WeekStart(date)} + std::chrono::days{3};
  const std::chrono::year year = Date{thursday}.year();
  const std::chrono::sys_days first_thursday_week =
      std::chrono::sys_days{WeekStart(Date{year, std::chrono::January, std::chrono::day{4}})};
  const auto week = (std::chrono::sys_days{WeekStart(date)} - first_thursday_week).count() / 7 + 1;
  std::array<char, 24> text{};
  std::snprintf(text.data(), text.size(), "%04d-W%02d", static_cast<int>(year),
                static_cast<int>(week));
  return text.data();
}

std::vector<HoursRow> SumHours(const std::vector<JournalShift>& shifts, ReportBy by,
                               std::optional<int> overtime_after) {
  struct Sum {
    int hundredths = 0;
    bool late = false;
  };
  std::map<std::pair<std::string, std::chrono::sys_days>, Sum> sums;  // (number, first day)
  for (const JournalShift& s : shifts) {
    const Date first = by == ReportBy::kWeek ? WeekStart(s.work_date) : s.work_date;
    Sum& sum = sums[{s.number, std::chrono::sys_days{first}}];
    sum.hundredths += s.hundredths;
    sum.late = sum.late || s.late;
  }
  std::vector<HoursRow> rows;
  for (const auto& [key, sum] : sums) {
    const Date first{key.second};
    const int hundredths = sum.hundredths;
    HoursRow row{key.first, DateText(first), first, first, hundredths, 0, sum.late};
    if (by == ReportBy::kWeek) {
      row.period = IsoWeekText(first);
      row.last = Date{key.second + std::chrono::days{6}};
      if (overtime_after && hundredths > *overtime_after)
        row.overtime = hundredths - *overtime_after;
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace ferrow::admin
