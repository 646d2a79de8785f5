/*
 * Totals employees' worked hours from the clock-outs in a data directory's journal and prints them
 * as CSV or as a text table. CheckHoursReport validates the options, ReadJournalShifts collects
 * the shifts of the chosen days, SumHours folds them into one row per employee and day or week,
 * and the writers format those rows. Times stay integer hundredths of an hour until HoursText
 * prints them, so adding them loses nothing. The table needs the rows of one employee next to each
 * other, which the order from SumHours provides.
 */
#include "ferrow/admin/journal_report.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "ferrow/admin/text_table.h"
#include "ferrow/admin/timesheet.h"
#include "ferrow/data/data_files.h"

namespace ferrow::admin {
namespace {

// -1 stands for a member that is missing or no integer; callers then need only their lower range
// test to refuse it.
int Member(const nlohmann::json& object, const char* key) {
  return object.contains(key) && object[key].is_number_integer() ? object[key].get<int>() : -1;
}

std::optional<int> Worked(const nlohmann::json& event) {
  if (!event.contains("in") || !event.contains("out")) return std::nullopt;
  const nlohmann::json &in = event["in"], &out = event["out"];
  if (!in.is_object() || !out.is_object()) return std::nullopt;
  const int ih = Member(in, "hour"), ihh = Member(in, "hundredths");
  const int oh = Member(out, "hour"), ohh = Member(out, "hundredths");
  if (ih < 0 || ih > 23 || oh < 0 || oh > 23 || ihh < 0 || ihh > 98 || ohh < 0 || ohh > 98) {
    return std::nullopt;
  }
  return WorkedHundredths(ih, ihh, oh, ohh);
}

constexpr const char* kEol = "\r\n";

// Both in hundredths; hours includes the overtime, so regular time is the difference.
struct Total {
  int hours = 0, overtime = 0;
};

// Overtime is added up from the rows, not worked out again from the sum: weeks of 4500 and 3500
// with a limit of 4000 give 8000 hours and 500 overtime, though the weeks average exactly 4000.
std::map<std::string, Total> Totals(const std::vector<HoursRow>& rows) {
  std::map<std::string, Total> totals;
  for (const HoursRow& row : rows) {
    totals[row.number].hours += row.hundredths;
    totals[row.number].overtime += row.overtime;
  }
  return totals;
}

// The names of an employee number, empty for a number the names do not have.
std::pair<std::string, std::string> NamesOf(const EmployeeNames& names, const std::string& n) {
  const auto it = names.find(n);
  return it == names.end() ? std::pair<std::string, std::string>{} : it->second;
}

void WriteHoursCsv(std::ostream& out, const HoursReport& report, const std::vector<HoursRow>& rows,
                   const EmployeeNames& names) {
  // These two flags choose the columns of the header and of the rows alike, so a new column has to
  // go into both under the same condition.
  const bool weeks = report.by == ReportBy::kWeek;
  const bool overtime = report.overtime_after.has_value();
  out << "number,first name,last name," << (weeks ? "week,from,to" : "date") << ",hours"
      << (overtime ? ",regular,overtime" : "") << kEol;
  for (const HoursRow& r : rows) {
    const auto [first, last] = NamesOf(names, r.number);
    out << CsvField(r.number) << "," << CsvText(first) << "," << CsvText(last) << "," << r.period;
    if (weeks) out << "," << DateText(r.first) << "," << DateText(r.last);
    out << "," << HoursText(r.hundredths);
    if (overtime)
      out << "," << HoursText(r.hundredths - r.overtime) << "," << HoursText(r.overtime);
    out << kEol;
  }
}

void WriteHoursTable(std::ostream& out, const HoursReport& report,
                     const std::vector<HoursRow>& rows, const EmployeeNames& names) {
  const bool weeks = report.by == ReportBy::kWeek;
  const bool overtime = report.overtime_after.has_value();
  out << "Hours worked from " << DateText(report.from) << " to " << DateText(report.to)
      << (weeks ? ", by ISO week" : ", by day");
  if (overtime) out << ", overtime after " << HoursText(*report.overtime_after) << " hours a week";
  out << "\n\n";
  std::vector<std::string> header{"Number", "Name", weeks ? "Week" : "Date"};
  std::vector<bool> right{false, false, false};
  if (weeks) {
    header.insert(header.end(), {"From", "To"});
    right.insert(right.end(), {false, false});
  }
  header.emplace_back("Hours");
  right.push_back(true);
  if (overtime) {
    header.insert(header.end(), {"Regular", "Overtime"});
    right.insert(right.end(), {true, true});
  }
  TextTable table(header, right);
  // Shift rows and total rows both go through here, which keeps their cell count equal to the
  // header's; a total leaves the two week dates blank.
  auto add = [&](const std::string& number, const std::string& period, const std::string& a,
                 const std::string& b, int hours, int over) {
    const auto [first, last] = NamesOf(names, number);
    std::vector<std::string> cells{number, first + " " + last, period};
    if (weeks) cells.insert(cells.end(), {a, b});
    cells.push_back(HoursText(hours));
    if (overtime) cells.insert(cells.end(), {HoursText(hours - over), HoursText(over)});
    table.Add(cells);
  };
  const auto totals = Totals(rows);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const HoursRow& r = rows[i];
    add(r.number, r.period, DateText(r.first), DateText(r.last), r.hundredths, r.overtime);
    // The size test comes first so that the last row never looks past the end. A total follows
    // each run of equal numbers, so an employee whose rows were split up would get the full total
    // more than once.
    if (i + 1 == rows.size() || rows[i + 1].number != r.number) {
      const Total& t = totals.at(r.number);
      add(r.number, "Total", "", "", t.hours, t.overtime);
    }
  }
  if (rows.empty()) {
    out << "No shifts filed in these days.\n";
  } else {
    table.Write(out);
  }
}

}  // namespace

HoursReport CheckHoursReport(const Date& from, const Date& to, const std::string& by,
                             std::optional<double> overtime_after) {
  if (std::chrono::sys_days{from} > std::chrono::sys_days{to}) {
    BadUsage("--from " + DateText(from) + " comes after --to " + DateText(to));
  }
  const bool weeks = by == "week";
  if (!weeks && by != "day") BadUsage("--by \"" + by + "\": give day or week");
  // Rows get overtime only when summed by week, so a limit with day rows is refused instead of
  // printing zeros.
  if (overtime_after && !weeks) BadUsage("--overtime-after needs --by week");
  HoursReport report{from, to, weeks ? ReportBy::kWeek : ReportBy::kDay, std::nullopt};
  if (overtime_after) {
    if (*overtime_after < 0 || *overtime_after > 168) {
      BadUsage("--overtime-after: give the hours of a week, 0 to 168");
    }
    // Rounds because the product can fall just short: 0.29 * 100 is slightly under 29 in a double,
    // and truncating would give 28. A limit of 0 is still a limit and makes all hours overtime,
    // unlike no value.
    report.overtime_after = static_cast<int>(std::lround(*overtime_after * 100));
  }
  return report;
}

// The report only selects the layout here; the rows must already be summed with the same grouping
// and limit.
void WriteHoursReport(std::ostream& out, const HoursReport& report,
                      const std::vector<HoursRow>& rows, const EmployeeNames& names, bool csv) {
  if (csv) {
    WriteHoursCsv(out, report, rows, names);
  } else {
    WriteHoursTable(out, report, rows, names);
  }
}

void WriteHoursTotals(std::ostream& out, const HoursReport& report,
                      const std::vector<HoursRow>& rows, const EmployeeNames& names) {
  const bool overtime = report.overtime_after.has_value();
  out << "number,first name,last name,hours" << (overtime ? ",regular,overtime" : "") << kEol;
  for (const auto& [number, t] : Totals(rows)) {
    const auto [first, last] = NamesOf(names, number);
    out << CsvField(number) << "," << CsvText(first) << "," << CsvText(last) << ","
        << HoursText(t.hours);
    if (overtime) out << "," << HoursText(t.hours - t.overtime) << "," << HoursText(t.overtime);
    out << kEol;
  }
}

// A failure event names the seq of an earlier event in its own file, so shifts are dropped only
// after the whole journal is read. Seqs are paired with the file name because another file can use
// the same number.
JournalShifts ReadJournalShifts(const std::filesystem::path& data_dir, const Date& from,
                                const Date& to) {
  JournalShifts result;
  std::vector<std::pair<std::string, std::uint64_t>> keys;  // (file, seq) of each shift
  std::set<std::pair<std::string, std::uint64_t>> failed;
  result.faults = ForEachJournalEvent(data_dir, [&](const LoggedEvent& e) {
    const nlohmann::json& event = e.line.event;
    const std::string name = event.value("event", "");
    const std::uint64_t seq = event.contains("seq") && event["seq"].is_number_unsigned()
                                  ? event["seq"].get<std::uint64_t>()
                                  : 0;
    if (name == journal_event::kFailed && event.contains("of") &&
        event["of"].is_number_unsigned()) {
      failed.insert({e.file.string(), event["of"].get<std::uint64_t>()});
      return;
    }
    if (name != journal_event::kClockOut) return;
    const int day = Member(event, "day");
    const auto worked = Worked(event);
    if (day < 1 || !worked || !event.contains("number") || !event["number"].is_string()) {
      result.faults.push_back(
          {e.file, {e.line.number, "a clock-out without its day, times or number"}});
      return;
    }
    // The range is tested on the work date, not on the time of the event, and both ends count.
    const Date date = WorkDate(e.at, day);
    if (std::chrono::sys_days{date} < std::chrono::sys_days{from} ||
        std::chrono::sys_days{date} > std::chrono::sys_days{to}) {
      return;
    }
    result.shifts.push_back({event["number"].get<std::string>(), date, *worked});
    // Pushed together with the shift, so that keys[i] belongs to shifts[i] in the filter below.
    keys.emplace_back(e.file.string(), seq);
  });
  std::vector<JournalShift> kept;
  for (std::size_t i = 0; i < result.shifts.size(); ++i) {
    if (!failed.contains(keys[i])) kept.push_back(std::move(result.shifts[i]));
  }
  result.shifts = std::move(kept);
  return result;
}

// Goes back to Monday: when 1 January is a Wednesday its encoding is 3, and two days back is 30
// December.
Date WeekStart(const Date& date) {
  const std::chrono::sys_days d{date};
  const unsigned iso = std::chrono::weekday{d}.iso_encoding();  // Monday 1 .. Sunday 7
  return Date{d - std::chrono::days{iso - 1}};
}

std::string IsoWeekText(const Date& date) {
  // The ISO year is the year of the week's Thursday.
  const std::chrono::sys_days thursday =
      std::chrono::sys_days{WeekStart(date)} + std::chrono::days{3};
  // The year can differ from the date's own. With 1 January on a Friday, the week's Thursday is 31
  // December, so the day belongs to week 53 of the old year.
  const std::chrono::year year = Date{thursday}.year();
  const std::chrono::sys_days first_thursday_week =
      std::chrono::sys_days{WeekStart(Date{year, std::chrono::January, std::chrono::day{4}})};
  // 4 January always lies in ISO week 1. Both operands are Mondays, so the days divide evenly by
  // 7; the first week gives 0 / 7 + 1 = 1.
  const auto week = (std::chrono::sys_days{WeekStart(date)} - first_thursday_week).count() / 7 + 1;
  std::array<char, 24> text{};
  std::snprintf(text.data(), text.size(), "%04d-W%02d", static_cast<int>(year),
                static_cast<int>(week));
  return text.data();
}

std::vector<HoursRow> SumHours(const std::vector<JournalShift>& shifts, ReportBy by,
                               std::optional<int> overtime_after) {
  // The key order sorts rows by number as text, then by date, which WriteHoursTable relies on. A
  // week is keyed by its Monday even if that lies before the report's first day; only the shifts
  // passed in are counted.
  std::map<std::pair<std::string, std::chrono::sys_days>, int> sums;  // (number, first day)
  for (const JournalShift& s : shifts) {
    const Date first = by == ReportBy::kWeek ? WeekStart(s.work_date) : s.work_date;
    sums[{s.number, std::chrono::sys_days{first}}] += s.hundredths;
  }
  std::vector<HoursRow> rows;
  for (const auto& [key, hundredths] : sums) {
    const Date first{key.second};
    HoursRow row{key.first, DateText(first), first, first, hundredths, 0};
    if (by == ReportBy::kWeek) {
      row.period = IsoWeekText(first);
      row.last = Date{key.second + std::chrono::days{6}};
      // With a limit of 4000, a week of 4350 has 350 overtime; a week of exactly 4000 has none.
      if (overtime_after && hundredths > *overtime_after)
        row.overtime = hundredths - *overtime_after;
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace ferrow::admin
