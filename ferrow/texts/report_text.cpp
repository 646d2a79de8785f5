#include "ferrow/texts/report_text.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <utility>

#include "ferrow/data/timesheet.h"
#include "ferrow/texts/text_table.h"
#include "ferrow/texts/timesheet_text.h"

namespace ferrow::admin {
namespace {

constexpr const char* kEol = "\r\n";
constexpr const char* kClockChangeCsv = "yes";
// After the hours of a row that holds a shift across a clock change, and its note.
constexpr const char* kClockChangeMark = "~";
constexpr const char* kClockChangeNote =
    "~ a shift across a clock change: the real time worked, not the clock's difference\n";

struct Total {
  int hours = 0, overtime = 0;
};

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

// The CSV's columns after `lead` (a site column, or nothing).
void WriteHoursCsvHeader(std::ostream& out, const HoursReport& report, const std::string& lead) {
  const bool weeks = report.by == ReportBy::kWeek;
  const bool overtime = report.overtime_after.has_value();
  out << lead << "number,first name,last name," << (weeks ? "week,from,to" : "date") << ",hours"
      << (overtime ? ",regular,overtime" : "") << ",clock_change" << kEol;
}

// The CSV's rows, each led by `lead` (a site's field and its comma, or nothing).
void WriteHoursCsvRows(std::ostream& out, const HoursReport& report,
                       const std::vector<HoursRow>& rows, const EmployeeNames& names,
                       const std::string& lead) {
  const bool weeks = report.by == ReportBy::kWeek;
  const bool overtime = report.overtime_after.has_value();
  for (const HoursRow& r : rows) {
    const auto [first, last] = NamesOf(names, r.number);
    out << lead << CsvField(r.number) << "," << CsvText(first) << "," << CsvText(last) << ","
        << r.period;
    if (weeks) out << "," << DateText(r.first) << "," << DateText(r.last);
    out << "," << HoursText(r.hundredths);
    if (overtime)
      out << "," << HoursText(r.hundredths - r.overtime) << "," << HoursText(r.overtime);
    out << "," << (r.clock_change ? kClockChangeCsv : "") << kEol;
  }
}

void WriteTotalsHeader(std::ostream& out, const HoursReport& report, const std::string& lead) {
  const bool overtime = report.overtime_after.has_value();
  out << lead << "number,first name,last name,hours" << (overtime ? ",regular,overtime" : "")
      << kEol;
}

void WriteTotalsRows(std::ostream& out, const HoursReport& report,
                     const std::vector<HoursRow>& rows, const EmployeeNames& names,
                     const std::string& lead) {
  const bool overtime = report.overtime_after.has_value();
  for (const auto& [number, t] : Totals(rows)) {
    const auto [first, last] = NamesOf(names, number);
    out << lead << CsvField(number) << "," << CsvText(first) << "," << CsvText(last) << ","
        << HoursText(t.hours);
    if (overtime) out << "," << HoursText(t.hours - t.overtime) << "," << HoursText(t.overtime);
    out << kEol;
  }
}

constexpr const char* kSiteColumn = "site,";

std::string SiteLead(const SiteHours& site) { return CsvText(site.site) + ","; }

constexpr const char* kLateMark = "*";

// A row's mark, a space where another row has it, nothing where none has.
std::string Mark(bool any, bool marked, const char* mark) {
  if (!any) return "";
  return marked ? mark : " ";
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
  const bool any_late =
      std::any_of(rows.begin(), rows.end(), [](const HoursRow& r) { return r.late; });
  const bool any_change =
      std::any_of(rows.begin(), rows.end(), [](const HoursRow& r) { return r.clock_change; });
  auto add = [&](const std::string& number, const std::string& period, const std::string& a,
                 const std::string& b, int hours, int over, bool late, bool clock_change) {
    const auto [first, last] = NamesOf(names, number);
    std::vector<std::string> cells{number, first + " " + last, period};
    if (weeks) cells.insert(cells.end(), {a, b});
    // The marks after the figure, the others padded to keep the figures in line.
    cells.push_back(HoursText(hours) + Mark(any_late, late, kLateMark) +
                    Mark(any_change, clock_change, kClockChangeMark));
    if (overtime) cells.insert(cells.end(), {HoursText(hours - over), HoursText(over)});
    table.Add(cells);
  };
  const auto totals = Totals(rows);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const HoursRow& r = rows[i];
    add(r.number, r.period, DateText(r.first), DateText(r.last), r.hundredths, r.overtime, r.late,
        r.clock_change);
    if (i + 1 == rows.size() || rows[i + 1].number != r.number) {
      const Total& t = totals.at(r.number);
      add(r.number, "Total", "", "", t.hours, t.overtime, false, false);
    }
  }
  if (rows.empty()) {
    out << "No shifts filed in these days.\n";
  } else {
    table.Write(out);
    if (any_change) out << "\n" << kClockChangeNote;
  }
  if (any_late) {
    out << "\n"
        << kLateMark
        << " hours with an event the head office flagged late (ferrow.late_events): it came in "
           "after a later one, or long after its time\n";
  }
}

}  // namespace

void WriteHoursReport(std::ostream& out, const HoursReport& report,
                      const std::vector<HoursRow>& rows, const EmployeeNames& names, bool csv) {
  if (csv) {
    WriteHoursCsvHeader(out, report, "");
    WriteHoursCsvRows(out, report, rows, names, "");
  } else {
    WriteHoursTable(out, report, rows, names);
  }
}

void WriteHoursTotals(std::ostream& out, const HoursReport& report,
                      const std::vector<HoursRow>& rows, const EmployeeNames& names) {
  WriteTotalsHeader(out, report, "");
  WriteTotalsRows(out, report, rows, names, "");
}

void WriteSitesHoursReport(std::ostream& out, const HoursReport& report,
                           const std::vector<SiteHours>& sites, bool csv) {
  if (csv && !sites.empty()) WriteHoursCsvHeader(out, report, kSiteColumn);
  for (std::size_t i = 0; i < sites.size(); ++i) {
    const SiteHours& site = sites[i];
    if (csv) {
      WriteHoursCsvRows(out, report, site.rows, site.names, SiteLead(site));
    } else {
      out << (i == 0 ? "" : "\n") << "Site " << site.site << "\n";
      WriteHoursTable(out, report, site.rows, site.names);
    }
  }
}

void WriteSitesHoursTotals(std::ostream& out, const HoursReport& report,
                           const std::vector<SiteHours>& sites) {
  if (!sites.empty()) WriteTotalsHeader(out, report, kSiteColumn);
  for (const SiteHours& site : sites) {
    WriteTotalsRows(out, report, site.rows, site.names, SiteLead(site));
  }
}

std::string HoursCsv(const HoursReport& report, const std::vector<HoursRow>& rows,
                     const EmployeeNames& names) {
  std::ostringstream csv;
  WriteHoursReport(csv, report, rows, names, true);
  return csv.str();
}

std::string HoursTotalsCsv(const HoursReport& report, const std::vector<HoursRow>& rows,
                           const EmployeeNames& names) {
  std::ostringstream csv;
  WriteHoursTotals(csv, report, rows, names);
  return csv.str();
}

}  // namespace ferrow::admin
