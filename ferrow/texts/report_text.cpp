/*
 * Writes the hours report as a table or as payroll CSV, and the totals as CSV, for one site or for
 * several. The public functions choose the form and pass a lead, the text put before each CSV
 * line: empty for one site, the site's field for several. Totals adds up the rows by employee
 * number and feeds both the table's total rows and the totals CSV. Rows are printed in the order
 * given, so the table needs each employee's rows next to one another.
 */
#include "ferrow/texts/report_text.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <utility>

#include "ferrow/data/timesheet.h"
#include "ferrow/texts/payroll_csv.h"
#include "ferrow/texts/text_table.h"
#include "ferrow/texts/timesheet_text.h"

namespace ferrow::admin {
namespace {

constexpr const char* kEol = "\r\n";
constexpr const char* kYes = "yes";
// After the hours of a row that holds a shift across a clock change, and its note.
constexpr const char* kClockChangeMark = "~";
constexpr const char* kClockChangeNote =
    "~ a shift across a clock change: the real time worked, not the clock's difference\n";

// Sums for one employee, in hundredths of an hour like the rows they come from.
struct Total {
  int hours = 0, paid = 0, overtime = 0;
  bool removed = false;
};

// The first row of a number creates its entry at zero, and later ones add to it: rows of 800 and
// 450 hundredths give 1250. The map is ordered by number as text, so "10" comes before "9", and
// the totals CSV follows that order whatever order the rows had.
std::map<std::string, Total> Totals(const std::vector<HoursRow>& rows) {
  std::map<std::string, Total> totals;
  for (const HoursRow& row : rows) {
    Total& t = totals[row.number];
    t.hours += row.hundredths;
    t.paid += row.paid;
    t.overtime += row.overtime;
    // Not summed but overwritten: the last row of a number decides, so the rows of one employee
    // are expected to agree on it.
    t.removed = row.removed;
  }
  return totals;
}

// The names of an employee number, empty for a number the names do not have.
std::pair<std::string, std::string> NamesOf(const EmployeeNames& names, const std::string& n) {
  const auto it = names.find(n);
  return it == names.end() ? std::pair<std::string, std::string>{} : it->second;
}

// Zone 0 (not known) and numbers out of range give an empty name and do not reach the array.
std::string ZoneNameOf(int zone, const ZoneNames& zone_names) {
  return zone >= 1 && zone <= kZoneCount ? zone_names[zone - 1] : "";
}

// Filled by position: weeks, rules, approval, as PayrollColumns declares them. Header and rows
// both get their columns from here, which keeps them in step for one report.
PayrollColumns ColumnsOf(const HoursReport& report) {
  return {report.by == ReportBy::kWeek, report.rules.Any(), !report.approved_periods.empty()};
}

// The CSV's columns after `lead` (a site column, or nothing).
void WriteHoursCsvHeader(std::ostream& out, const HoursReport& report, const std::string& lead) {
  out << lead << PayrollCsvHeader(ColumnsOf(report));
}

// The CSV's rows, each led by `lead` (a site's field and its comma, or nothing).
void WriteHoursCsvRows(std::ostream& out, const HoursReport& report,
                       const std::vector<HoursRow>& rows, const EmployeeNames& names,
                       const ZoneNames& zone_names, const std::string& lead) {
  const PayrollColumns columns = ColumnsOf(report);
  for (const HoursRow& r : rows) {
    const auto [first, last] = NamesOf(names, r.number);
    const auto [iso_year, iso_week] = IsoYearAndWeek(r.first);
    // PayrollRow is filled by position too, so a field added in its middle shifts the values after
    // it. The row's first day goes in twice, as the date and as the start of the week;
    // PayrollCsvRow uses one or the other according to columns.weeks.
    out << lead
        << PayrollCsvRow(columns,
                         {r.number, first, last, DateText(r.first), std::to_string(iso_year),
                          std::to_string(iso_week), DateText(r.first), r.zone,
                          ZoneNameOf(r.zone, zone_names), r.hundredths, r.paid, r.overtime,
                          r.clock_change, r.removed, r.changed_after_approval});
  }
}

void WriteTotalsHeader(std::ostream& out, const HoursReport& report, const std::string& lead) {
  out << lead << "number,first name,last name,hours"
      << (report.rules.Any() ? ",punched_hours,paid_hours,overtime_hours" : "") << ",removed"
      << kEol;
}

// Writes the fields in the order of WriteTotalsHeader, with the same test of the rules; the two
// must change together. As in the payroll CSV, the hours column holds the paid hours under pay
// rules and the punched hours otherwise.
void WriteTotalsRows(std::ostream& out, const HoursReport& report,
                     const std::vector<HoursRow>& rows, const EmployeeNames& names,
                     const std::string& lead) {
  const bool rules = report.rules.Any();
  for (const auto& [number, t] : Totals(rows)) {
    const auto [first, last] = NamesOf(names, number);
    out << lead << CsvField(number) << "," << CsvText(first) << "," << CsvText(last) << ","
        << HoursText(rules ? t.paid : t.hours);
    if (rules) {
      out << "," << HoursText(t.hours) << "," << HoursText(t.paid) << "," << HoursText(t.overtime);
    }
    out << "," << (t.removed ? kYes : "") << kEol;
  }
}

constexpr const char* kSiteColumn = "site,";

// The site's name goes through CsvText before its comma is added, so that comma separates the
// fields even if the name has one of its own.
std::string SiteLead(const SiteHours& site) { return CsvText(site.site) + ","; }

constexpr const char* kLateMark = "*";
constexpr const char* kChangedAfterApprovalMark = "!";
constexpr const char* kChangedAfterApprovalNote =
    "! hours with a shift journaled after its pay period was approved\n";

// A row's mark, a space where another row has it, nothing where none has.
std::string Mark(bool any, bool marked, const char* mark) {
  if (!any) return "";
  return marked ? mark : " ";
}

std::string ZoneCell(int zone, const ZoneNames& zone_names) {
  const std::string name = ZoneNameOf(zone, zone_names);
  return name.empty() ? std::to_string(zone) : std::to_string(zone) + " " + name;
}

// The table's columns: the period's, the zone's where the rows know their zones, the hours'.
TextTable HoursTable(bool weeks, bool zones, bool rules) {
  std::vector<std::string> header{"Number", "Name", weeks ? "Week" : "Date"};
  if (weeks) header.insert(header.end(), {"From", "To"});
  if (zones) header.emplace_back("Zone");
  // Columns so far hold text and align left; the resize below sets true only for those added after
  // this point. By day with zones that makes four left-aligned columns, then the hours on the
  // right.
  std::vector<bool> right(header.size(), false);
  if (rules) {
    header.insert(header.end(), {"Punched", "Paid", "Overtime"});
  } else {
    header.emplace_back("Hours");
  }
  right.resize(header.size(), true);
  return TextTable(header, right);
}

// The heading: the range, the rules, the approved periods it overlaps.
void WriteHoursHeading(std::ostream& out, const HoursReport& report) {
  // The rules and approval lines appear only when there are any; the blank line that ends the
  // heading is written in every case.
  out << "Hours worked from " << DateText(report.from) << " to " << DateText(report.to)
      << (report.by == ReportBy::kWeek ? ", by ISO week" : ", by day") << "\n";
  if (report.rules.Any()) out << "Paid under the rules: " << RulesText(report.rules) << ".\n";
  for (const std::string& period : report.approved_periods) out << "Approved: " << period << ".\n";
  out << "\n";
}

// An employee's total row.
HoursRow TotalRow(const std::string& number, const Total& t) {
  HoursRow total;
  total.number = number;
  total.hundredths = t.hours;
  total.paid = t.paid;
  total.overtime = t.overtime;
  total.removed = t.removed;
  return total;
}

void WriteHoursTable(std::ostream& out, const HoursReport& report,
                     const std::vector<HoursRow>& rows, const EmployeeNames& names,
                     const ZoneNames& zone_names) {
  const bool weeks = report.by == ReportBy::kWeek;
  const bool rules = report.rules.Any();
  // One row with a known zone is enough to give the whole table the column, as all rows must have
  // the same number of cells.
  const bool zones =
      std::any_of(rows.begin(), rows.end(), [](const HoursRow& r) { return r.zone != 0; });
  WriteHoursHeading(out, report);
  TextTable table = HoursTable(weeks, zones, rules);
  // These flags look at all rows before the first is added, since Mark must know whether to pad a
  // row even when the marked one comes later.
  const bool any_late =
      std::any_of(rows.begin(), rows.end(), [](const HoursRow& r) { return r.late; });
  const bool any_change =
      std::any_of(rows.begin(), rows.end(), [](const HoursRow& r) { return r.clock_change; });
  const bool any_changed_after = std::any_of(
      rows.begin(), rows.end(), [](const HoursRow& r) { return r.changed_after_approval; });
  // Adds the cells in the order of HoursTable's headings, under the same weeks, zones and rules
  // conditions. A cell added here needs its heading there.
  auto add = [&](const HoursRow& r, const std::string& period, const std::string& zone) {
    const auto [first, last] = NamesOf(names, r.number);
    std::vector<std::string> cells{r.number, ListedName(first, last, r.removed), period};
    if (weeks) {
      // The word in the period column is what tells a total row apart; it has no first and last
      // day of its own, so From and To stay empty.
      const bool total = period == "Total";
      cells.insert(cells.end(), {total ? "" : DateText(r.first), total ? "" : DateText(r.last)});
    }
    if (zones) cells.push_back(zone);
    // The marks after the figure, the others padded to keep the figures in line.
    cells.push_back(HoursText(r.hundredths) + Mark(any_late, r.late, kLateMark) +
                    Mark(any_change, r.clock_change, kClockChangeMark) +
                    Mark(any_changed_after, r.changed_after_approval, kChangedAfterApprovalMark));
    // The figure before these is the punched hours, under the heading "Punched" with rules and
    // "Hours" without, so only the other two are added here.
    if (rules) cells.insert(cells.end(), {HoursText(r.paid), HoursText(r.overtime)});
    table.Add(cells);
  };
  const auto totals = Totals(rows);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const HoursRow& r = rows[i];
    add(r, r.period, ZoneCell(r.zone, zone_names));
    // An employee's rows end where the next row has another number or there is none. For numbers
    // 7, 7, 8 the totals follow the second and the third row. Were a number to come back later,
    // its full total would be printed again, as Totals adds up all its rows at once. The end test
    // comes first so that rows[i + 1] is not read past the end.
    if (i + 1 == rows.size() || rows[i + 1].number != r.number) {
      add(TotalRow(r.number, totals.at(r.number)), "Total", "");
    }
  }
  if (rows.empty()) {
    out << "No shifts filed in these days.\n";
  } else {
    table.Write(out);
    // A note is printed only when its mark occurs in the table above.
    if (any_change) out << "\n" << kClockChangeNote;
    if (any_changed_after) out << "\n" << kChangedAfterApprovalNote;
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
                      const std::vector<HoursRow>& rows, const EmployeeNames& names, bool csv,
                      const ZoneNames& zone_names) {
  // The CSV gets no total rows: a program adding up the column would count those hours twice.
  if (csv) {
    WriteHoursCsvHeader(out, report, "");
    WriteHoursCsvRows(out, report, rows, names, zone_names, "");
  } else {
    WriteHoursTable(out, report, rows, names, zone_names);
  }
}

void WriteHoursTotals(std::ostream& out, const HoursReport& report,
                      const std::vector<HoursRow>& rows, const EmployeeNames& names) {
  WriteTotalsHeader(out, report, "");
  WriteTotalsRows(out, report, rows, names, "");
}

void WriteSitesHoursReport(std::ostream& out, const HoursReport& report,
                           const std::vector<SiteHours>& sites, bool csv) {
  // The header is written once, before the first site, and not at all without sites. All sites
  // share one report, so its columns fit the rows of each.
  if (csv && !sites.empty()) WriteHoursCsvHeader(out, report, kSiteColumn);
  for (std::size_t i = 0; i < sites.size(); ++i) {
    const SiteHours& site = sites[i];
    if (csv) {
      WriteHoursCsvRows(out, report, site.rows, site.names, site.zone_names, SiteLead(site));
    } else {
      // The blank line goes before every site but the first, so the output neither starts nor ends
      // with an extra one.
      out << (i == 0 ? "" : "\n") << "Site " << site.site << "\n";
      WriteHoursTable(out, report, site.rows, site.names, site.zone_names);
    }
  }
}

void WriteSitesHoursTotals(std::ostream& out, const HoursReport& report,
                           const std::vector<SiteHours>& sites) {
  if (!sites.empty()) WriteTotalsHeader(out, report, kSiteColumn);
  for (const SiteHours& site : sites) {
    // Totals are made per site: the same employee number at two sites gives two rows, each with
    // that site's names.
    WriteTotalsRows(out, report, site.rows, site.names, SiteLead(site));
  }
}

// Runs the stream version with csv set to true, so the text is the same as what that function
// writes to a file or a terminal.
std::string HoursCsv(const HoursReport& report, const std::vector<HoursRow>& rows,
                     const EmployeeNames& names, const ZoneNames& zone_names) {
  std::ostringstream csv;
  WriteHoursReport(csv, report, rows, names, true, zone_names);
  return csv.str();
}

std::string HoursTotalsCsv(const HoursReport& report, const std::vector<HoursRow>& rows,
                           const EmployeeNames& names) {
  std::ostringstream csv;
  WriteHoursTotals(csv, report, rows, names);
  return csv.str();
}

}  // namespace ferrow::admin
